// Update sequences of the four music states with the scripted player: the
// state, the fade volume, and the calls each update makes on the player.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controller_fixture.h"

namespace ksound {

namespace {

constexpr int32_t kFadeIn = 1;    // {(0, 0), (2, 10000)}
constexpr int32_t kFadeOut = 2;   // {(0, 10000), (2, 0)}
constexpr int32_t kInstant = 3;   // {(0, 10000)}
constexpr int32_t kMissing = 99;  // never registered

const Calls kNone;

// The player is given the fade's first volume before it plays.
Calls Opening(const std::string& path, int32_t attenuation = -10000) {
  return {"Open " + path, "SetVolume " + std::to_string(attenuation), "Play 0"};
}

Calls Volume(int32_t attenuation) { return {"SetVolume " + std::to_string(attenuation)}; }

}  // namespace

class StateMachine : public ControllerTest {
 protected:
  void SetUp() override {
    ControllerTest::SetUp();
    Curve(kFadeIn, {{0, 0}, {2, 10000}});
    Curve(kFadeOut, {{0, 10000}, {2, 0}});
    Curve(kInstant, {{0, 10000}});
  }
};

TEST_F(StateMachine, EnteringAZoneFadesTheTrackIn) {
  Music(1, "a.mp3", kFadeIn, kFadeOut);
  const MusicZone* zone = Zone(1, 0, 0, 100, 1, {1});
  Run({
      {MoveTo(1, 10, 20), kStateStarting, 0, Opening("a.mp3")},
      // Step 0 of the curve gives 0, which the fade volume already is.
      {nullptr, kStateStarting, 0, kNone},
      {nullptr, kStateStarting, 5000, Volume(-5000)},
      {nullptr, kStateStarting, 10000, Volume(0)},
      {nullptr, kStatePlaying, 10000, kNone},
      {nullptr, kStatePlaying, 10000, kNone},
  });
  EXPECT_EQ(control->CurrentZone(), zone);
  EXPECT_EQ(control->PlaylistIndex(), 0);
}

TEST_F(StateMachine, FadeInFollowsItsCurve) {
  struct Case {
    const char* name;
    std::vector<FadePoint> points;
    // Fade volumes of the updates after the opening one, while Starting.
    std::vector<int32_t> fades;
  };
  const Case cases[] = {
      {"two steps", {{0, 0}, {2, 10000}}, {0, 5000, 10000}},
      {"three steps, truncated", {{0, 0}, {3, 10000}}, {0, 3333, 6666, 10000}},
      {"falling, truncated toward zero", {{0, 10000}, {3, 0}}, {10000, 6667, 3334, 0}},
      {"one point", {{0, 7000}}, {7000}},
      {"flat then rising", {{0, 0}, {1, 0}, {2, 4000}}, {0, 0, 4000}},
      {"a point of -1 ends the fade", {{0, 0}, {1, 5000}, {2, -1}, {3, 10000}}, {0, 5000}},
  };
  int32_t curveId = 50;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    control->Reset();
    std::vector<int32_t> steps, values;
    for (const FadePoint& p : c.points) {
      steps.push_back(p.step);
      values.push_back(p.value);
    }
    ASSERT_EQ(control->AddFadeCurve(curveId, steps.data(), values.data(),
                                    static_cast<int32_t>(steps.size())),
              1);
    Music(1, "a.mp3", curveId, kFadeOut);
    Zone(1, 0, 0, 0, 1, {1});
    std::vector<Frame> frames = {{MoveTo(1, 0, 0), kStateStarting, 0, Opening("a.mp3")}};
    int32_t previous = 0;
    for (int32_t fade : c.fades) {
      frames.push_back(
          {nullptr, kStateStarting, fade, fade == previous ? kNone : Volume(fade - 10000)});
      previous = fade;
    }
    frames.push_back({nullptr, kStatePlaying, previous, kNone});
    Run(frames);
    ++curveId;
  }
}

TEST_F(StateMachine, FadeVolumeReachesThePlayerThroughTheMasterVolume) {
  control->SetMasterVolume(8000);
  Curve(60, {{0, 5000}});
  Music(1, "a.mp3", 60, kFadeOut);
  Zone(1, 0, 0, 0, 1, {1});
  Run({
      {MoveTo(1, 0, 0), kStateStarting, 0, Opening("a.mp3")},
      // 8000 * 5000 / 10000 = 4000, attenuation -6000.
      {nullptr, kStateStarting, 5000, Volume(-6000)},
      {nullptr, kStatePlaying, 5000, kNone},
  });
}

TEST_F(StateMachine, HeavierZoneTakesOverAfterTheOldTrackFadesOut) {
  Music(1, "a.mp3", kInstant, kFadeOut);
  Music(2, "b.mp3", kInstant, kMissing);
  const MusicZone* outer = Zone(1, 0, 0, 100, 1, {1});
  const MusicZone* inner = Zone(1, 0, 0, 50, 2, {2});
  Run({
      // (0, 60) is inside the outer zone only.
      {MoveTo(1, 0, 60), kStateStarting, 0, Opening("a.mp3")},
      {nullptr, kStateStarting, 10000, Volume(0)},
      {nullptr, kStatePlaying, 10000, kNone},
      // Inside both: the outer track fades out with its own curve.
      {MoveTo(1, 0, 0), kStateStoping, 10000, kNone},
      {nullptr, kStateStoping, 10000, kNone},
      {nullptr, kStateStoping, 5000, Volume(-5000)},
      {nullptr, kStateStoping, 0, Volume(-10000)},
      {nullptr, kStateStop, 0, kNone},
      // One update stops the old track and opens the heavier zone's.
      {nullptr, kStateStarting, 0, {"Stop", "Open b.mp3", "SetVolume -10000", "Play 0"}},
      {nullptr, kStateStarting, 10000, Volume(0)},
      {nullptr, kStatePlaying, 10000, kNone},
  });
  EXPECT_EQ(control->CurrentZone(), inner);
  EXPECT_NE(control->CurrentZone(), outer);
  EXPECT_EQ(control->PlaylistIndex(), 0);
}

TEST_F(StateMachine, EqualWeightDoesNotDisplaceTheCurrentZone) {
  Music(1, "a.mp3", kInstant, kFadeOut);
  Music(2, "b.mp3", kInstant, kFadeOut);
  const MusicZone* first = Zone(1, 0, 0, 100, 1, {1});
  Zone(1, 0, 0, 50, 1, {2});
  Run({
      {MoveTo(1, 0, 60), kStateStarting, 0, Opening("a.mp3")},
      {nullptr, kStateStarting, 10000, Volume(0)},
      {nullptr, kStatePlaying, 10000, kNone},
      {MoveTo(1, 0, 0), kStatePlaying, 10000, kNone},
  });
  EXPECT_EQ(control->CurrentZone(), first);
}

TEST_F(StateMachine, LeavingAZone) {
  struct Case {
    const char* name;
    std::vector<int32_t> otherTracks;  // the playlist of the zone walked into; none if empty
    int32_t index;                     // playlist place the listener leaves at
    bool fades;
  };
  const Case cases[] = {
      {"same id at the same place: no fade", {1}, 0, false},
      {"same id at the same later place: no fade", {5, 2}, 1, false},
      {"other id at the same place", {2}, 0, true},
      {"same id at another place", {2, 1}, 0, true},
      {"into no zone", {}, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    control->Reset();
    Music(1, "a.mp3", kInstant, kFadeOut);
    Music(2, "b.mp3", kInstant, kFadeOut);
    Music(5, "e.mp3", kInstant, kFadeOut);
    Zone(1, 0, 0, 10, 1, c.index == 0 ? std::vector<int32_t>{1} : std::vector<int32_t>{5, 2});
    const MusicZone* other =
        c.otherTracks.empty() ? nullptr : Zone(1, 1000, 0, 10, 1, c.otherTracks);
    control->SetPosition(1, 0, 0);
    Step();
    Step();
    Step();
    for (int32_t i = 0; i < c.index; ++i) {
      player.playing = false;
      Step();
      Step();
      Step();
    }
    ASSERT_EQ(control->State(), kStatePlaying);
    ASSERT_EQ(control->PlaylistIndex(), c.index);

    if (!c.fades) {
      Run({{MoveTo(1, 1000, 0), kStatePlaying, 10000, kNone}});
      EXPECT_EQ(control->CurrentZone(), other);
      EXPECT_EQ(control->PlaylistIndex(), c.index);
      continue;
    }
    Run({
        {MoveTo(1, 1000, 0), kStateStoping, 10000, kNone},
        {nullptr, kStateStoping, 10000, kNone},
        {nullptr, kStateStoping, 5000, Volume(-5000)},
        {nullptr, kStateStoping, 0, Volume(-10000)},
        {nullptr, kStateStop, 0, kNone},
    });
    EXPECT_EQ(control->CurrentZone(), nullptr);
    if (other != nullptr) {
      Run({{nullptr,
            kStateStarting,
            0,
            {"Stop", "Open " + std::string(other->tracks[c.index] == 1 ? "a" : "b") + ".mp3",
             "SetVolume -10000", "Play 0"}}});
      EXPECT_EQ(control->CurrentZone(), other);
    } else {
      // The player is stopped on the next update; then the controller waits.
      Run({
          {nullptr, kStateStop, 0, {"Stop"}},
          {nullptr, kStateStop, 0, kNone},
          {nullptr, kStateStop, 0, kNone},
      });
    }
  }
}

TEST_F(StateMachine, ChangingAreaLeavesTheZone) {
  Music(1, "a.mp3", kInstant, kMissing);
  Zone(1, 0, 0, 0, 1, {1});
  const MusicZone* second = Zone(2, 0, 0, 0, 1, {1});
  Run({
      {MoveTo(1, 0, 0), kStateStarting, 0, Opening("a.mp3")},
      {nullptr, kStateStarting, 10000, Volume(0)},
      {nullptr, kStatePlaying, 10000, kNone},
      // Area 2 has a whole-area zone with the same track at place 0.
      {MoveTo(2, 5, 5), kStatePlaying, 10000, kNone},
  });
  EXPECT_EQ(control->CurrentZone(), second);
}

TEST_F(StateMachine, TrackEndingByItselfStartsTheNextWithoutFadeOut) {
  Music(1, "a.mp3", kFadeIn, kFadeOut);
  Music(2, "b.mp3", kFadeIn, kFadeOut);
  Zone(1, 0, 0, 0, 1, {1, 2});
  Run({
      {MoveTo(1, 0, 0), kStateStarting, 0, Opening("a.mp3")},
      {nullptr, kStateStarting, 0, kNone},
      {nullptr, kStateStarting, 5000, Volume(-5000)},
      {nullptr, kStateStarting, 10000, Volume(0)},
      {nullptr, kStatePlaying, 10000, kNone},
      {TrackEnds(), kStateStarting, 0, Opening("b.mp3")},
      {nullptr, kStateStarting, 0, kNone},
      {nullptr, kStateStarting, 5000, Volume(-5000)},
  });
  EXPECT_EQ(control->PlaylistIndex(), 1);
}

TEST_F(StateMachine, TrackThatCannotBeOpenedIsReportedAndSkipped) {
  Music(1, "broken.mp3", kFadeIn, kFadeOut);
  Music(2, "b.mp3", kInstant, kFadeOut);
  Zone(1, 0, 0, 0, 1, {1, 2});
  player.failing.insert("broken.mp3");
  control->SetPosition(1, 0, 0);

  testing::internal::CaptureStdout();
  const Calls opening = Step();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "[Music] Open 'broken.mp3' failed!");
  EXPECT_EQ(opening, Calls({"Open broken.mp3"}));
  // The curve runs, but nothing reaches a player that does not play.
  Run({
      {nullptr, kStateStarting, 0, kNone},
      {nullptr, kStateStarting, 5000, kNone},
      {nullptr, kStateStarting, 10000, kNone},
      {nullptr, kStatePlaying, 10000, kNone},
      {nullptr, kStateStarting, 0, Opening("b.mp3")},
  });
  EXPECT_EQ(control->PlaylistIndex(), 1);
}

TEST_F(StateMachine, UnregisteredIdsAndCurvesDoNotStopThePlaylist) {
  // Id 9 is not registered; b.mp3's fade-in curve is missing, so it plays
  // silently from the first Starting step on.
  Music(2, "b.mp3", kMissing, kFadeOut);
  Zone(1, 0, 0, 0, 1, {9, 2});
  testing::internal::CaptureStdout();
  Run({
      {MoveTo(1, 0, 0), kStateStarting, 0, kNone},
      {nullptr, kStatePlaying, 0, kNone},
      {nullptr, kStateStarting, 0, Opening("b.mp3")},
      {nullptr, kStatePlaying, 0, kNone},
  });
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST_F(StateMachine, AreaZeroStartsNothing) {
  Music(1, "a.mp3", kInstant, kFadeOut);
  Zone(0, 0, 0, 0, 5, {1});  // a zone of area 0 would contain any position of it
  Run({
      {MoveTo(0, 0, 0), kStateStop, 10000, kNone},
      {nullptr, kStateStop, 10000, kNone},
      {MoveTo(0, 123, -4), kStateStop, 10000, kNone},
  });
  EXPECT_EQ(control->CurrentZone(), nullptr);
}

TEST_F(StateMachine, AreaZeroLeavesATrackPlayingAfterItsFadeOut) {
  Music(1, "a.mp3", kInstant, kFadeOut);
  Zone(1, 0, 0, 0, 1, {1});
  Run({
      {MoveTo(1, 0, 0), kStateStarting, 0, Opening("a.mp3")},
      {nullptr, kStateStarting, 10000, Volume(0)},
      {nullptr, kStatePlaying, 10000, kNone},
      {MoveTo(0, 0, 0), kStateStoping, 10000, kNone},
      {nullptr, kStateStoping, 10000, kNone},
      {nullptr, kStateStoping, 5000, Volume(-5000)},
      {nullptr, kStateStoping, 0, Volume(-10000)},
      {nullptr, kStateStop, 0, kNone},
      // No Stop: the player plays on, silent, while there is no position.
      {nullptr, kStateStop, 0, kNone},
      {nullptr, kStateStop, 0, kNone},
      // A position again: the player is stopped and the zone entered.
      {MoveTo(1, 0, 0), kStateStarting, 0, {"Stop", "Open a.mp3", "SetVolume -10000", "Play 0"}},
  });
}

TEST_F(StateMachine, ResetStopsTheMusicFromAnyState) {
  for (int32_t state : {kStateStarting, kStatePlaying, kStateStoping}) {
    SCOPED_TRACE(state);
    control->Reset();
    Music(1, "a.mp3", kFadeIn, kFadeOut);
    Zone(1, 0, 0, 10, 1, {1});
    control->SetPosition(1, 0, 0);
    while (control->State() != kStatePlaying) Step();
    // A track end leads back to Starting, a walk out of the zone to Stoping.
    if (state == kStateStarting) player.playing = false;
    if (state == kStateStoping) control->SetPosition(1, 500, 0);
    if (state != kStatePlaying) Step();
    ASSERT_EQ(control->State(), state);
    player.TakeCalls();
    control->Reset();
    EXPECT_EQ(player.TakeCalls(), Calls({"Close"}));
    EXPECT_EQ(control->State(), kStateStop);
    EXPECT_EQ(control->CurrentZone(), nullptr);
    EXPECT_EQ(control->FadeVolume(), 10000);
    // Nothing is registered and the position is area 0: updates do nothing.
    EXPECT_EQ(Step(), kNone);
    Music(1, "a.mp3", kFadeIn, kFadeOut);
    Zone(1, 0, 0, 10, 1, {1});
    control->SetPosition(1, 0, 0);
    EXPECT_EQ(Step(), Opening("a.mp3"));
  }
}

TEST_F(StateMachine, FadesRunToTheirEndWhateverTheListenerDoes) {
  // Starting and Stoping follow their curves only; the position is looked at
  // again once the fade has ended.
  Music(1, "a.mp3", kFadeIn, kFadeOut);
  Zone(1, 0, 0, 10, 1, {1});
  Run({
      {MoveTo(1, 0, 0), kStateStarting, 0, Opening("a.mp3")},
      // Out of the zone at once: the fade-in goes on.
      {MoveTo(1, 500, 0), kStateStarting, 0, kNone},
      {nullptr, kStateStarting, 5000, Volume(-5000)},
      {nullptr, kStateStarting, 10000, Volume(0)},
      {nullptr, kStatePlaying, 10000, kNone},
      // Playing notices the walk out.
      {nullptr, kStateStoping, 10000, kNone},
      // Back in the zone: the fade-out goes on.
      {MoveTo(1, 0, 0), kStateStoping, 10000, kNone},
      {nullptr, kStateStoping, 5000, Volume(-5000)},
      {nullptr, kStateStoping, 0, Volume(-10000)},
      {nullptr, kStateStop, 0, kNone},
      // The zone is entered anew: its track starts again from the beginning.
      {nullptr, kStateStarting, 0, {"Stop", "Open a.mp3", "SetVolume -10000", "Play 0"}},
  });
  EXPECT_EQ(control->PlaylistIndex(), 0);
}

}  // namespace ksound
