// The controller's interface plumbing and its three tables: references,
// interface queries, registration of curves, tracks and zones, and Reset.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "controller_fixture.h"
#include "ksound/sound.h"

namespace ksound {

// Found by argument-dependent lookup from std::vector's comparison, so it lives
// beside FadePoint rather than in the anonymous namespace.
static bool operator==(const FadePoint& a, const FadePoint& b) {
  // Both fields have to match, so a curve with the right steps but a wrong value still fails a
  // comparison of points.
  return a.step == b.step && a.value == b.value;
}

namespace {

// Returns a copy of the stored points. at() throws for an id that was never registered, so check
// count(id) first where that is in doubt.
std::vector<FadePoint> PointsOf(const XMusicControl& control, int32_t curveId) {
  return control.FadeCurves().at(curveId);
}

// Copies all kMaxTracks places rather than the first trackCount, so the tests also see that unused
// places hold 0.
std::vector<int32_t> TracksOf(const MusicZone& zone) {
  return std::vector<int32_t>(zone.tracks, zone.tracks + MusicZone::kMaxTracks);
}

}  // namespace

using Tables = ControllerTest;

// The answer is E_NOTIMPL (0x80004001) for the controller's own interface and even for IUnknown,
// whose id is spelled out in kUnknown.
TEST_F(Tables, QueryInterfaceNeverAnswersAndLeavesOutAlone) {
  const IID kUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
  for (const IID* iid : {&IID_IMusicControl, &IID_ISound, &kUnknown}) {
    // A recognisable non-null value: if QueryInterface cleared the pointer or stored one, the
    // comparison below would notice.
    void* out = reinterpret_cast<void*>(static_cast<uintptr_t>(0x1234));
    EXPECT_EQ(control->QueryInterface(*iid, &out), static_cast<HRESULT>(0x80004001u));
    EXPECT_EQ(out, reinterpret_cast<void*>(static_cast<uintptr_t>(0x1234)));
  }
}

// The first AddRef answers 2 because the fixture already holds one reference. The test gives back
// exactly the two it took, leaving the fixture's own in place.
TEST_F(Tables, ReferencesCountUpAndDown) {
  EXPECT_EQ(control->AddRef(), 2u);
  EXPECT_EQ(control->AddRef(), 3u);
  EXPECT_EQ(control->Release(), 2u);
  EXPECT_EQ(control->Release(), 1u);
}

// Works without the fixture because the last Release destroys the controller. A new controller
// starts at count 0, so AddRef brings it to 1 and a single Release ends it.
TEST(TablesLifetime, LastReleaseDestroysAndClosesThePlayer) {
  ScriptedPlayer player;
  auto* control = new XMusicControl();
  control->AddRef();
  control->SetPlayerForTesting(&player);
  EXPECT_EQ(control->Release(), 0u);
  // The player lives on the stack and outlasts the controller, so its record can still be read
  // here; control itself must not be touched any more.
  EXPECT_EQ(player.TakeCalls(), Calls({"Close"}));
}

TEST_F(Tables, FreshControllerHasTheDefaults) {
  EXPECT_TRUE(control->MusicTable().empty());
  EXPECT_TRUE(control->Zones().empty());
  EXPECT_TRUE(control->FadeCurves().empty());
  EXPECT_EQ(control->CurrentZone(), nullptr);
  EXPECT_EQ(control->PlaylistIndex(), 0);
  EXPECT_EQ(control->State(), kStateStop);
  EXPECT_EQ(control->FadeStep(), 0);
  EXPECT_EQ(control->FadeVolume(), 10000);
  EXPECT_EQ(control->MasterVolume(), 10000);
  EXPECT_EQ(control->MasterVolumeTarget(), 10000);
}

// The first step must be 0 and each later one greater than the one before. At the first breach
// AddFadeCurve returns 0 but keeps the points already read: steps 0, 10, 5 leave the points for 0
// and 10. A count of 0 or less reads nothing and succeeds with an empty curve.
TEST_F(Tables, FadeCurvesKeepTheirPointsUpToTheFirstOutOfOrder) {
  struct Case {
    const char* name;
    std::vector<int32_t> steps;
    std::vector<int32_t> values;
    int32_t count;
    int32_t result;
    std::vector<FadePoint> stored;
  };
  const Case cases[] = {
      {"three rising points", {0, 10, 20}, {0, 100, 10000}, 3, 1, {{0, 0}, {10, 100}, {20, 10000}}},
      {"first step not 0", {5, 10}, {0, 100}, 2, 0, {}},
      {"repeated step", {0, 10, 10}, {0, 100, 200}, 3, 0, {{0, 0}, {10, 100}}},
      {"falling step", {0, 10, 5}, {1, 2, 3}, 3, 0, {{0, 1}, {10, 2}}},
      {"count 0", {0}, {0}, 0, 1, {}},
      {"negative count", {0}, {0}, -3, 1, {}},
      {"count shorter than the arrays", {0, 1, 2}, {7, 8, 9}, 2, 1, {{0, 7}, {1, 8}}},
      {"extreme steps and values",
       {0, INT32_MAX},
       {INT32_MIN, INT32_MAX},
       2,
       1,
       {{0, INT32_MIN}, {INT32_MAX, INT32_MAX}}},
  };
  // Each case needs a new id, since an id stays taken even when its curve was refused.
  int32_t id = 100;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(control->AddFadeCurve(id, c.steps.data(), c.values.data(), c.count), c.result);
    // The id is present for refused curves too. This is an ASSERT because PointsOf would throw
    // without it.
    ASSERT_EQ(control->FadeCurves().count(id), 1u);
    EXPECT_EQ(PointsOf(*control, id), c.stored);
    ++id;
  }
}

// A failed registration uses up its id: bad starts at step 5, so curve 7 is stored empty and the
// valid points offered next are refused.
TEST_F(Tables, AKnownCurveIdIsRefusedAndKeepsItsPoints) {
  const int32_t bad[] = {5, 10}, good[] = {0, 10}, values[] = {1, 2};
  EXPECT_EQ(control->AddFadeCurve(7, bad, values, 2), 0);
  EXPECT_EQ(control->AddFadeCurve(7, good, values, 2), 0);
  EXPECT_TRUE(PointsOf(*control, 7).empty());

  EXPECT_EQ(control->AddFadeCurve(8, good, values, 2), 1);
  // Serves as both steps and values of a valid one-point curve, so the known id is the only ground
  // for refusing it.
  const int32_t other[] = {0};
  EXPECT_EQ(control->AddFadeCurve(8, other, other, 1), 0);
  EXPECT_EQ(PointsOf(*control, 8), (std::vector<FadePoint>{{0, 1}, {10, 2}}));
}

// A missing array fails only when there is a point to read: count 1 gives 0, count 0 gives 1. All
// three ids are taken either way.
TEST_F(Tables, CurveWithoutArraysTakesItsIdEmpty) {
  const int32_t steps[] = {0};
  EXPECT_EQ(control->AddFadeCurve(1, nullptr, steps, 1), 0);
  EXPECT_EQ(control->AddFadeCurve(2, steps, nullptr, 1), 0);
  EXPECT_EQ(control->AddFadeCurve(3, nullptr, nullptr, 0), 1);
  for (int32_t id : {1, 2, 3}) EXPECT_TRUE(PointsOf(*control, id).empty()) << id;
}

// The second call differs in path and curves, so any overwriting would show. Curves 11 and 12 are
// not registered here, and AddMusic accepts them all the same.
TEST_F(Tables, MusicIsStoredOnceWithItsPathAndCurves) {
  EXPECT_EQ(control->AddMusic(3, Path("first.mp3").c_str(), 11, 12), 1);
  EXPECT_EQ(control->AddMusic(3, Path("second.mp3").c_str(), 21, 22), 0);
  const MusicEntry& entry = control->MusicTable().at(3);
  EXPECT_EQ(entry.musicId, 3);
  EXPECT_EQ(Utf16ToUtf8(entry.path), "first.mp3");
  EXPECT_EQ(entry.fadeInCurveId, 11);
  EXPECT_EQ(entry.fadeOutCurveId, 12);
}

TEST_F(Tables, MusicPathsMustFitTheEntry) {
  struct Case {
    size_t units;
    int32_t result;
  };
  // The entry holds 63 units and the terminator; a longer path is refused.
  const Case cases[] = {{0, 1}, {1, 1}, {63, 1}, {64, 0}, {200, 0}};
  int32_t id = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.units);
    const std::string path(c.units, 'p');
    EXPECT_EQ(control->AddMusic(id, Path(path).c_str(), 0, 0), c.result);
    // Unlike a refused curve, a refused track leaves no entry behind.
    EXPECT_EQ(control->MusicTable().count(id), c.result == 1 ? 1u : 0u);
    if (c.result == 1) {
      EXPECT_EQ(Utf16ToUtf8(control->MusicTable().at(id).path), path);
    }
    ++id;
  }
  EXPECT_EQ(control->AddMusic(99, nullptr, 0, 0), 0);
  EXPECT_EQ(control->MusicTable().count(99), 0u);
}

TEST_F(Tables, AnUnterminatedPathIsReadNoFurtherThanTheEntry) {
  // 64 units without a terminator, and nothing readable after them: the
  // address sanitizer would report a read beyond the array.
  std::vector<KSoundPathChar> path(64, static_cast<KSoundPathChar>('x'));
  // The refusal has to be decided from these 64 units alone: none of them is a terminator, so the
  // path cannot fit.
  EXPECT_EQ(control->AddMusic(1, path.data(), 0, 0), 0);
}

// A count above five is stored as 5, while a negative one is stored unchanged and copies nothing.
// Places beyond the playlist hold 0.
TEST_F(Tables, ZonesCopyTheirPlaylistIntoFivePlaces) {
  struct Case {
    const char* name;
    std::vector<int32_t> ids;
    int32_t count;
    int32_t trackCount;
    std::vector<int32_t> tracks;
  };
  const Case cases[] = {
      {"two of five", {1, 2, 3, 4, 5}, 2, 2, {1, 2, 0, 0, 0}},
      {"empty", {1, 2, 3, 4, 5}, 0, 0, {0, 0, 0, 0, 0}},
      {"five", {9, 8, 7, 6, 5}, 5, 5, {9, 8, 7, 6, 5}},
      // More than five keeps the first five.
      {"seven", {1, 2, 3, 4, 5, 6, 7}, 7, 5, {1, 2, 3, 4, 5}},
      {"negative", {1, 2}, -4, -4, {0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(control->AddZone(2, -3, 4, 50, 6, c.ids.data(), c.count), 1);
    const MusicZone& zone = control->Zones().back();
    EXPECT_EQ(zone.areaId, 2);
    EXPECT_EQ(zone.x, -3);
    EXPECT_EQ(zone.y, 4);
    EXPECT_EQ(zone.radius, 50);
    EXPECT_EQ(zone.weight, 6);
    EXPECT_EQ(zone.trackCount, c.trackCount);
    EXPECT_EQ(TracksOf(zone), c.tracks);
  }
  // Every pass used the same area, position and radius, yet each added a zone: nothing is merged
  // or replaced.
  EXPECT_EQ(control->Zones().size(), 5u);
}

// A null playlist counts as empty whatever count says, and the zone is still accepted, whereas a
// curve without arrays is refused at count 1.
TEST_F(Tables, ZoneWithoutArrayHasAnEmptyPlaylist) {
  EXPECT_EQ(control->AddZone(1, 0, 0, 0, 0, nullptr, 3), 1);
  EXPECT_EQ(control->Zones().back().trackCount, 0);
  EXPECT_EQ(TracksOf(control->Zones().back()), std::vector<int32_t>(5, 0));
}

TEST_F(Tables, IdenticalZonesAreTwoEntriesInRegistrationOrder) {
  const int32_t ids[] = {1};
  control->AddZone(1, 0, 0, 10, 1, ids, 1);
  control->AddZone(1, 0, 0, 10, 1, ids, 1);
  control->AddZone(2, 0, 0, 10, 1, ids, 1);
  ASSERT_EQ(control->Zones().size(), 3u);
  EXPECT_EQ(control->Zones().back().areaId, 2);
}

// Moves the state away from its defaults first, so that the checks after Reset cannot pass by
// accident.
TEST_F(Tables, ResetDropsTracksAndZonesButKeepsCurves) {
  Curve(5, {{0, 0}, {1, 10000}});
  Music(1, "a.mp3", 5, 5);
  Zone(1, 0, 0, 0, 1, {1});
  control->SetPosition(1, 0, 0);
  control->SetMasterVolume(3000);
  // The lambda captures nothing, so the counter has to be static. It is set to 0 separately
  // because a static keeps its value if the test is repeated in one process.
  static int reports;
  reports = 0;
  control->SetCallback([](int32_t, const void*, void*) { ++reports; });
  // Shows that the callback is connected before Reset; otherwise an unchanged count afterwards
  // would prove nothing.
  control->Dump(0);
  ASSERT_EQ(reports, 1);
  control->Update();  // opens a.mp3 and starts the fade-in
  control->Update();
  ASSERT_EQ(control->State(), kStateStarting);
  // Discards the calls made while opening and fading, so that the Close below can only come from
  // Reset.
  player.TakeCalls();

  control->Reset();
  EXPECT_EQ(player.TakeCalls(), Calls({"Close"}));
  EXPECT_TRUE(control->MusicTable().empty());
  EXPECT_TRUE(control->Zones().empty());
  EXPECT_EQ(control->CurrentZone(), nullptr);
  EXPECT_EQ(control->State(), kStateStop);
  EXPECT_EQ(control->PlaylistIndex(), 0);
  EXPECT_EQ(control->FadeStep(), 0);
  EXPECT_EQ(control->FadeVolume(), 10000);
  EXPECT_EQ(control->MasterVolume(), 10000);
  EXPECT_EQ(control->MasterVolumeTarget(), 10000);
  ASSERT_EQ(control->FadeCurves().count(5), 1u);
  const int32_t steps[] = {0}, values[] = {0};
  // These points are valid, so the refusal shows that id 5 is still taken.
  EXPECT_EQ(control->AddFadeCurve(5, steps, values, 1), 0);
  // The position went back to area 0, and the callback with it: updates and
  // dumps do nothing.
  EXPECT_EQ(Step(), Calls());
  control->Dump(0);
  EXPECT_EQ(reports, 1);
  // Ids can be registered anew.
  EXPECT_EQ(control->AddMusic(1, Path("b.mp3").c_str(), 5, 5), 1);
}

}  // namespace ksound
