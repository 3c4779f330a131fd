// Zone test, zone selection by weight, and the playlist with its reshuffle.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "controller_fixture.h"

namespace ksound {

namespace {

MusicZone MakeZone(int32_t area, int32_t x, int32_t y, int32_t radius) {
  MusicZone zone = {};
  zone.areaId = area;
  zone.x = x;
  zone.y = y;
  zone.radius = radius;
  return zone;
}

}  // namespace

TEST(ZoneContains, AreaAndEllipseTable) {
  struct Case {
    MusicZone zone;
    int32_t area, x, y;
    bool inside;
  };
  const MusicZone round = MakeZone(1, 0, 0, 10);
  const MusicZone whole = MakeZone(4, 7, 7, 0);
  const MusicZone offCentre = MakeZone(1, 100, -50, 10);
  const MusicZone far = MakeZone(1, INT32_MIN, INT32_MIN, INT32_MAX);
  const Case cases[] = {
      // The first axis is squeezed by the factor 4: radius/2 along x.
      {round, 1, 4, 0, true},   // 64 < 100
      {round, 1, 5, 0, false},  // 100 is on the boundary, which is outside
      {round, 1, -4, 0, true},
      {round, 1, 0, 9, true},
      {round, 1, 0, 10, false},
      {round, 1, 0, -10, false},
      {round, 1, 3, 7, true},   // 36 + 49 = 85
      {round, 1, 3, 8, false},  // 36 + 64 = 100
      {round, 2, 0, 0, false},  // another area
      {whole, 4, 100000, -100000, true},
      {whole, 4, INT32_MIN, INT32_MAX, true},
      {whole, 5, 7, 7, false},
      {offCentre, 1, 104, -50, true},
      {offCentre, 1, 100, -41, true},
      {offCentre, 1, 95, -50, false},
      // A negative radius works through its square.
      {MakeZone(1, 0, 0, -10), 1, 4, 0, true},
      // Squares far beyond 32 bits do not wrap: 4 * (2^30)^2 is not below
      // (2^31 - 1)^2, and (2^31 - 2)^2 is.
      {MakeZone(1, 0, 0, INT32_MAX), 1, INT32_MIN / 2, 0, false},
      {MakeZone(1, 0, 0, INT32_MAX), 1, 0, INT32_MAX - 1, true},
      {MakeZone(1, 0, 0, INT32_MAX), 1, 0, INT32_MIN, false},
      // The differences themselves are 32-bit: INT32_MAX - INT32_MIN wraps to -1.
      {far, 1, INT32_MAX, INT32_MAX, true},
      {far, 1, 0, INT32_MIN, false},
  };
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    const Case& c = cases[i];
    EXPECT_EQ(XMusicControl::ZoneContains(c.zone, c.area, c.x, c.y), c.inside)
        << "case " << i << " at (" << c.area << ", " << c.x << ", " << c.y << ")";
  }
}

using Zones = ControllerTest;

TEST_F(Zones, SelectionByWeightTable) {
  struct ZoneSpec {
    int32_t area, radius, weight;
  };
  struct Case {
    const char* name;
    std::vector<ZoneSpec> zones;
    bool firstIsCurrent;  // the first zone is entered before the others are registered
    int expected;         // index of the result, -1 for none
  };
  // The position is (1, 0, 100); a radius of 0 contains it, a radius of 5 does not.
  const Case cases[] = {
      {"nothing registered", {}, false, -1},
      {"equal weights: first registered", {{1, 0, 3}, {1, 0, 3}}, false, 0},
      {"heavier last one wins", {{1, 0, 3}, {1, 0, 3}, {1, 0, 4}}, false, 2},
      {"heaviest in the middle", {{1, 0, 2}, {1, 0, 9}, {1, 0, 5}}, false, 1},
      {"negative weight never chosen", {{1, 0, -1}}, false, -1},
      {"weight 0 chosen", {{1, 0, 0}}, false, 0},
      {"not containing skipped", {{1, 5, 9}, {1, 0, 1}}, false, 1},
      {"other area skipped", {{2, 0, 9}, {1, 0, 1}}, false, 1},
      {"equal to current not returned", {{1, 0, 3}, {1, 0, 3}}, true, -1},
      {"current itself not returned", {{1, 0, 3}}, true, -1},
      {"heavier than current returned", {{1, 0, 3}, {1, 0, 4}}, true, 1},
      {"lighter than current not returned", {{1, 0, 5}, {1, 0, 2}}, true, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    control->Reset();
    std::vector<const MusicZone*> registered;
    for (const ZoneSpec& z : c.zones) {
      registered.push_back(Zone(z.area, 0, 0, z.radius, z.weight, {}));
      if (c.firstIsCurrent && registered.size() == 1) {
        control->SetPosition(1, 0, 100);
        control->Update();
        ASSERT_EQ(control->CurrentZone(), registered[0]);
      }
    }
    const MusicZone* result = control->SelectZone(1, 0, 100);
    EXPECT_EQ(result, c.expected < 0 ? nullptr : registered[static_cast<size_t>(c.expected)]);
  }
}

using Playlists = ControllerTest;

TEST_F(Playlists, FirstPassPlaysRegistrationOrder) {
  Music(1, "one.mp3", 0, 0);
  Music(2, "two.mp3", 0, 0);
  Music(3, "three.mp3", 0, 0);
  Zone(1, 0, 0, 0, 1, {1, 2, 3});
  control->SetPosition(1, 0, 0);
  // No curves are registered: Starting lasts one update, then Playing.
  std::vector<std::string> opened;
  for (int track = 0; track < 3; ++track) {
    for (const std::string& call : Step())
      if (call.rfind("Open ", 0) == 0) opened.push_back(call);
    EXPECT_EQ(Step(), Calls());  // Starting -> Playing
    EXPECT_EQ(control->State(), kStatePlaying);
    EXPECT_EQ(control->PlaylistIndex(), track);
    player.playing = false;  // the track ends
  }
  EXPECT_EQ(opened, Calls({"Open one.mp3", "Open two.mp3", "Open three.mp3"}));
}

namespace {

// Runs the test's action after seeding the generator, and tells how many
// numbers the action drew: the generator's next output is compared with a
// replay of the same seed.
template <typename Action>
int DrawsMadeBy(unsigned seed, Action action) {
  RuntimeSeedRand(seed);
  action();
  const int next = RuntimeRand();
  for (int draws = 0; draws < 64; ++draws) {
    RuntimeSeedRand(seed);
    for (int i = 0; i < draws; ++i) RuntimeRand();
    if (RuntimeRand() == next) return draws;
  }
  return -1;
}

// The first numbers of the generator after srand(seed).
std::vector<int> DrawsAfter(unsigned seed, int count) {
  RuntimeSeedRand(seed);
  std::vector<int> draws;
  for (int i = 0; i < count; ++i) draws.push_back(RuntimeRand());
  return draws;
}

// A seed whose first draw has the given parity.
unsigned SeedWithFirstDraw(bool odd) {
  for (unsigned seed = 1;; ++seed)
    if ((DrawsAfter(seed, 1)[0] % 2 == 1) == odd) return seed;
}

}  // namespace

class Reshuffle : public ControllerTest {
 protected:
  // A playing zone of the given playlist, with no curves (fades take one
  // update), at the last playlist place; the next track end reshuffles.
  const MusicZone* PlayToLastPlace(const std::vector<int32_t>& tracks) {
    for (int32_t id : tracks) Music(id, "t" + std::to_string(id) + ".mp3", 0, 0);
    const MusicZone* zone = Zone(1, 0, 0, 0, 1, tracks);
    control->SetPosition(1, 0, 0);
    Step();
    Step();
    for (size_t i = 1; i < tracks.size(); ++i) {
      player.playing = false;
      Step();
      Step();
    }
    EXPECT_EQ(control->PlaylistIndex(), static_cast<int32_t>(tracks.size()) - 1);
    EXPECT_EQ(control->State(), kStatePlaying);
    return zone;
  }
  // The track end that runs past the playlist; returns the calls.
  Calls EndLastTrack() {
    player.playing = false;
    return Step();
  }
};

TEST_F(Reshuffle, OneTrackDrawsNothingAndStartsOver) {
  const MusicZone* zone = PlayToLastPlace({4});
  Calls calls;
  EXPECT_EQ(DrawsMadeBy(11, [&] { calls = EndLastTrack(); }), 0);
  EXPECT_EQ(control->PlaylistIndex(), 0);
  EXPECT_EQ(zone->tracks[0], 4);
  EXPECT_EQ(calls, Calls({"Open t4.mp3", "SetVolume -10000", "Play 0"}));
}

TEST_F(Reshuffle, TwoTracksExchangeOnAnOddDraw) {
  for (bool odd : {false, true}) {
    SCOPED_TRACE(odd ? "odd" : "even");
    control->Reset();
    const MusicZone* zone = PlayToLastPlace({1, 2});
    Calls calls;
    EXPECT_EQ(DrawsMadeBy(SeedWithFirstDraw(odd), [&] { calls = EndLastTrack(); }), 1);
    const std::vector<int32_t> expected =
        odd ? std::vector<int32_t>{2, 1} : std::vector<int32_t>{1, 2};
    EXPECT_EQ(std::vector<int32_t>(zone->tracks, zone->tracks + 2), expected);
    EXPECT_EQ(control->PlaylistIndex(), 0);
    EXPECT_EQ(calls.at(0), "Open t" + std::to_string(expected[0]) + ".mp3");
  }
}

TEST_F(Reshuffle, FiveTracksDrawFourTimesModuloFiveFourThreeTwo) {
  const MusicZone* zone = PlayToLastPlace({1, 2, 3, 4, 5});
  for (unsigned seed : {1u, 2u, 77u, 12345u}) {
    SCOPED_TRACE(seed);
    std::vector<int32_t> expected(zone->tracks, zone->tracks + 5);
    const std::vector<int> draws = DrawsAfter(seed, 4);
    for (int i = 0; i < 4; ++i) std::swap(expected[i], expected[i + draws[i] % (5 - i)]);

    Calls calls;
    EXPECT_EQ(DrawsMadeBy(seed, [&] { calls = EndLastTrack(); }), 4);
    EXPECT_EQ(std::vector<int32_t>(zone->tracks, zone->tracks + 5), expected);
    EXPECT_EQ(calls.at(0), "Open t" + std::to_string(expected[0]) + ".mp3");
    // The new order plays through before the next reshuffle.
    Step();
    for (int i = 1; i < 5; ++i) {
      player.playing = false;
      EXPECT_EQ(Step().at(0), "Open t" + std::to_string(expected[i]) + ".mp3");
      Step();
    }
  }
}

TEST_F(Reshuffle, EmptyAndUnregisteredPlaylistsOpenNothing) {
  // trackCount 0 looks up tracks[0], which is 0; id 0 is not registered.
  Zone(1, 0, 0, 0, 1, {});
  control->SetPosition(1, 0, 0);
  std::vector<Calls> calls;
  const int draws = DrawsMadeBy(5, [&] {
    for (int i = 0; i < 6; ++i) calls.push_back(Step());
  });
  EXPECT_EQ(draws, 0);
  EXPECT_EQ(calls, std::vector<Calls>(6));
  EXPECT_EQ(control->PlaylistIndex(), 0);
}

TEST_F(Reshuffle, EmptyPlaylistPlaysARegisteredIdZero) {
  Music(0, "zero.mp3", 0, 0);
  Zone(1, 0, 0, 0, 1, {});
  control->SetPosition(1, 0, 0);
  EXPECT_EQ(Step(), Calls({"Open zero.mp3", "SetVolume -10000", "Play 0"}));
}

TEST_F(Reshuffle, NewZoneWithAShorterPlaylistIsReshuffledAndStartsAtZero) {
  // Zone A plays up to place 3; the listener walks into B, whose playlist of
  // two has nothing at place 3.
  for (int32_t id : {1, 2, 3, 4, 5, 6, 7}) Music(id, "t" + std::to_string(id) + ".mp3", 0, 0);
  Zone(1, 0, 0, 10, 1, {1, 2, 3, 4, 5});
  const MusicZone* b = Zone(1, 1000, 0, 10, 1, {6, 7});
  control->SetPosition(1, 0, 0);
  Step();
  Step();
  for (int i = 0; i < 3; ++i) {
    player.playing = false;
    Step();
    Step();
  }
  ASSERT_EQ(control->PlaylistIndex(), 3);
  control->SetPosition(1, 1000, 0);
  EXPECT_EQ(Step(), Calls());  // Playing -> Stoping: B has no id 4 at place 3
  EXPECT_EQ(control->State(), kStateStoping);
  EXPECT_EQ(Step(), Calls());  // no fade-out curve: Stop
  EXPECT_EQ(control->State(), kStateStop);

  const unsigned seed = 3;
  const bool exchanged = DrawsAfter(seed, 1)[0] % 2 == 1;
  Calls calls;
  EXPECT_EQ(DrawsMadeBy(seed, [&] { calls = Step(); }), 1);
  const int32_t first = exchanged ? 7 : 6;
  EXPECT_EQ(calls, Calls({"Stop", "Open t" + std::to_string(first) + ".mp3", "SetVolume -10000",
                          "Play 0"}));
  EXPECT_EQ(control->CurrentZone(), b);
  EXPECT_EQ(control->PlaylistIndex(), 0);
  EXPECT_EQ(b->tracks[0], first);
}

TEST_F(Reshuffle, LongerPlaylistKeepsToItsFivePlaces) {
  // Seven ids registered as a zone: only the first five play and shuffle.
  for (int32_t id = 1; id <= 7; ++id) Music(id, "t" + std::to_string(id) + ".mp3", 0, 0);
  const MusicZone* zone = Zone(1, 0, 0, 0, 1, {1, 2, 3, 4, 5, 6, 7});
  control->SetPosition(1, 0, 0);
  std::vector<std::string> opened;
  auto playOne = [&] {
    for (const std::string& call : Step())
      if (call.rfind("Open ", 0) == 0) opened.push_back(call);
    Step();  // Starting -> Playing
    player.playing = false;
  };
  for (int i = 0; i < 5; ++i) playOne();
  EXPECT_EQ(opened,
            Calls({"Open t1.mp3", "Open t2.mp3", "Open t3.mp3", "Open t4.mp3", "Open t5.mp3"}));
  EXPECT_EQ(DrawsMadeBy(7, [&] { playOne(); }), 4);
  EXPECT_EQ(control->PlaylistIndex(), 0);
  std::vector<int32_t> places(zone->tracks, zone->tracks + MusicZone::kMaxTracks);
  std::sort(places.begin(), places.end());
  EXPECT_EQ(places, (std::vector<int32_t>{1, 2, 3, 4, 5}));
  for (int i = 0; i < 4; ++i) playOne();
  for (const std::string& call : opened) {
    EXPECT_NE(call, "Open t6.mp3");
    EXPECT_NE(call, "Open t7.mp3");
  }
  EXPECT_EQ(opened.size(), 10u);
}

}  // namespace ksound
