// Curve evaluation, the volume sent to the player, and the master-volume ramp.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "controller_fixture.h"

namespace ksound {

// Values between two points are interpolated linearly, and -1 means the step lies outside the
// curve. Truncation applies to the rise, not to the result: from 10000 at step 0 to 0 at step 3,
// step 1 gives 10000 + (-10000 / 3) = 10000 - 3333 = 6667, not 6666.
TEST(CurveValue, PointsInterpolationAndEnds) {
  struct Case {
    const char* name;
    FadeCurve curve;
    int32_t step;
    int32_t value;
  };
  const FadeCurve rising = {{0, 0}, {2, 10000}};
  const FadeCurve thirds = {{0, 0}, {3, 10000}};
  // The rise is 2^32 - 1 over a span of 2^31 - 1, too much for 32-bit arithmetic. At step 1 the
  // share is 4294967295 / 2147483647, truncated to 2, hence -2147483646.
  const FadeCurve wide = {{0, INT32_MIN}, {INT32_MAX, INT32_MAX}};
  const FadeCurve wideFalling = {{0, INT32_MAX}, {INT32_MAX, INT32_MIN}};
  const Case cases[] = {
      {"empty", {}, 0, -1},
      {"on the first point", rising, 0, 0},
      {"halfway", rising, 1, 5000},
      {"on the last point", rising, 2, 10000},
      {"past the last point", rising, 3, -1},
      {"before the first point", rising, -1, -1},
      {"a third, truncated", thirds, 1, 3333},
      {"two thirds, truncated", thirds, 2, 6666},
      {"falling truncates toward zero", {{0, 10000}, {3, 0}}, 1, 6667},
      {"negative values truncate toward zero", {{0, 0}, {3, -10}}, 1, -3},
      {"between later points", {{0, 0}, {10, 100}, {20, 10000}}, 15, 5050},
      {"single point", {{0, 100}}, 0, 100},
      {"single point, then ended", {{0, 100}}, 1, -1},
      // Rises and spans of nearly 2^32 must neither overflow nor lose the result.
      {"full range, first step", wide, 1, -2147483646},
      {"full range, middle", wide, 1 << 30, 0},
      {"full range, last step but one", wide, INT32_MAX - 1, 2147483644},
      {"full range falling, first step", wideFalling, 1, 2147483645},
      {"full range falling, last step but one", wideFalling, INT32_MAX - 1, -2147483645},
      {"full range, on the far point", wide, INT32_MAX, INT32_MAX},
  };
  for (const Case& c : cases)
    EXPECT_EQ(XMusicControl::CurveValue(c.curve, c.step), c.value) << c.name;
}

using Volume = ControllerTest;

// The attenuation is master * fade / 10000 - 10000, limited to -10000..0. For 5000 and 3333 the
// product gives 1666, hence -8334. The limit applies after multiplying: master 1 with fade
// INT32_MAX reaches 0, while limiting the fade to 10000 first would give -9999.
TEST_F(Volume, AttenuationIsMasterTimesFadeLimited) {
  struct Case {
    int32_t master;
    int32_t fade;
    int32_t attenuation;
  };
  const Case cases[] = {
      {10000, 10000, 0},          {8000, 5000, -6000},    {10000, 5000, -5000},
      {0, 10000, -10000},         {5000, 3333, -8334},    {9999, 1, -10000},
      {10000, 20000, 0},          {10000, -5000, -10000}, {10000, INT32_MAX, 0},
      {10000, INT32_MIN, -10000}, {1, INT32_MAX, 0},      {7000, 9999, -3001},
  };
  int32_t curveId = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.master) + " x " + std::to_string(c.fade));
    // Clears the track and zone of the previous case so that id 1 can be used again. Curves
    // survive, which is why curveId has to advance.
    control->Reset();
    // Must follow Reset, which puts the master volume back to 10000. It sets the target as well,
    // so no ramp disturbs the steps below.
    control->SetMasterVolume(c.master);
    Curve(curveId, {{0, c.fade}});
    Music(1, "a.mp3", curveId, curveId);
    Zone(1, 0, 0, 0, 1, {1});
    control->SetPosition(1, 0, 0);
    Step();  // opens the track with fade volume 0
    EXPECT_EQ(Step(), Calls({"SetVolume " + std::to_string(c.attenuation)}));
    ++curveId;
  }
}

// ApplyVolume sends only while the player reports that it is playing. With the initial fade volume
// of 10000, master 5000 then gives -5000.
TEST_F(Volume, NothingIsSentToAPlayerThatDoesNotPlay) {
  control->SetMasterVolume(5000);
  control->ApplyVolume();
  EXPECT_EQ(player.TakeCalls(), Calls());
  player.playing = true;
  control->ApplyVolume();
  EXPECT_EQ(player.TakeCalls(), Calls({"SetVolume -5000"}));
}

// SetMasterVolume writes both the current volume and the target; SetMasterVolumeTarget writes only
// the target. Both limit to 0..10000.
TEST_F(Volume, MasterVolumeWritersLimitTheirValues) {
  struct Case {
    int32_t volume;
    int32_t stored;
  };
  for (const Case& c : {Case{12000, 10000}, Case{-5, 0}, Case{4321, 4321}, Case{INT32_MIN, 0}}) {
    control->SetMasterVolume(c.volume);
    EXPECT_EQ(control->MasterVolume(), c.stored);
    EXPECT_EQ(control->MasterVolumeTarget(), c.stored);
    // No case stores 500, so a target writer that also changed the current volume would be
    // noticed.
    control->SetMasterVolume(500);
    control->SetMasterVolumeTarget(c.volume);
    EXPECT_EQ(control->MasterVolume(), 500);
    EXPECT_EQ(control->MasterVolumeTarget(), c.stored);
  }
}

namespace {

// The values a ramp passes through from current to target, one per step.
std::vector<int32_t> Ramp(int32_t current, int32_t target) {
  std::vector<int32_t> values;
  // StepMasterVolume moves current in place and returns false once it equals target, so the
  // starting value is not in the list and equal arguments give an empty one.
  while (XMusicControl::StepMasterVolume(current, target)) {
    values.push_back(current);
    // Ends a ramp that never arrives. It then holds 1001 values, which callers detect by its size.
    if (values.size() > 1000) break;
  }
  return values;
}

}  // namespace

TEST(MasterVolumeRamp, UpFromSilenceJumpsTo7000ThenSlowsByBand) {
  const std::vector<int32_t> ramp = Ramp(0, 10000);
  ASSERT_EQ(ramp.size(), 87u);
  EXPECT_EQ(ramp[0], 7000);
  // 16 steps of 65, 24 of 40 and 46 of 22, the last landing on the target.
  EXPECT_EQ(ramp[16], 8040);
  EXPECT_EQ(ramp[40], 9000);
  EXPECT_EQ(ramp[85], 9990);
  EXPECT_EQ(ramp[86], 10000);
  // Stops before the last step, which is cut to 10 (9990 to 10000) instead of the usual 22.
  for (size_t i = 1; i < 86; ++i) {
    // The value before the step picks the pace: 7975 still moves by 65, to 8040.
    const int32_t band = ramp[i - 1] / 1000;
    const int32_t step = band == 7 ? 65 : band == 8 ? 40 : 22;
    EXPECT_EQ(ramp[i] - ramp[i - 1], step) << "step " << i;
  }
}

// Below 7000 a ramp jumps, above it moves by band. From 7500 to 0, eight steps of 65 reach 6980
// and the ninth goes straight to 0. From 9000 to 8000, one step of 22 is followed by 25 in the
// band of 40, the last cut short.
TEST(MasterVolumeRamp, TargetsTable) {
  struct Case {
    int32_t from;
    int32_t to;
    size_t steps;
    int32_t first;
  };
  const Case cases[] = {
      {0, 8000, 17, 7000},
      {0, 7000, 1, 7000},
      {0, 6999, 1, 6999},
      {5000, 100, 1, 100},
      {7000, 7001, 1, 7001},
      {7000, 6990, 1, 6990},
      {7500, 0, 9, 7435},
      {9000, 8000, 26, 8978},
      {8000, 9000, 25, 8040},
      // From full volume down, at the pace of the band below.
      {10000, 9990, 1, 9990},
      {10000, 9000, 46, 9978},
      {10000, 0, 88, 9978},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.from) + " -> " + std::to_string(c.to));
    const std::vector<int32_t> ramp = Ramp(c.from, c.to);
    ASSERT_EQ(ramp.size(), c.steps);
    EXPECT_EQ(ramp.front(), c.first);
    EXPECT_EQ(ramp.back(), c.to);
  }
  int32_t same = 4000;
  EXPECT_FALSE(XMusicControl::StepMasterVolume(same, 4000));
  EXPECT_EQ(same, 4000);
}

// Multiples of 7 end at 9996, so the target never equals the start and no ramp is empty.
TEST(MasterVolumeRamp, ReachesEveryTargetFromFullVolume) {
  for (int32_t target = 0; target <= 10000; target += 7) {
    const std::vector<int32_t> ramp = Ramp(10000, target);
    ASSERT_FALSE(ramp.empty());
    ASSERT_LE(ramp.size(), 1000u) << target;
    EXPECT_EQ(ramp.back(), target);
  }
}

TEST_F(Volume, RampReachesThePlayerOncePerUpdate) {
  struct Case {
    int32_t target;
    size_t updates;
    int32_t lastAttenuation;
  };
  // Reset keeps the curves: one registration serves every case.
  Curve(1, {{0, 10000}});
  for (const Case& c : {Case{10000, 87, 0}, Case{8000, 17, -2000}}) {
    SCOPED_TRACE(c.target);
    control->Reset();
    Music(1, "a.mp3", 1, 1);
    Zone(1, 0, 0, 0, 1, {1});
    control->SetPosition(1, 0, 0);
    Step();
    Step();
    Step();
    ASSERT_EQ(control->State(), kStatePlaying);
    // Done only once the track is playing, so the fade is over and each later call stems from the
    // ramp. The target has to be set second, because SetMasterVolume overwrites it.
    control->SetMasterVolume(0);
    control->SetMasterVolumeTarget(c.target);
    std::vector<Calls> sent;
    for (size_t i = 0; i < c.updates; ++i) sent.push_back(Step());
    // The first update jumps from 0 to 7000, and 7000 - 10000 is -3000.
    EXPECT_EQ(sent.front(), Calls({"SetVolume -3000"}));
    EXPECT_EQ(sent.back(), Calls({"SetVolume " + std::to_string(c.lastAttenuation)}));
    for (const Calls& calls : sent) EXPECT_EQ(calls.size(), 1u);
    // With the target reached, a further update sends nothing.
    EXPECT_EQ(Step(), Calls());
    EXPECT_EQ(control->MasterVolume(), c.target);
  }
}

// Update advances the ramp even with no track open: 87 steps from 0 to 10000, and no call to the
// player.
TEST_F(Volume, RampRunsWithoutMusicToo) {
  control->SetMasterVolume(0);
  control->SetMasterVolumeTarget(10000);
  for (int i = 0; i < 87; ++i) EXPECT_EQ(Step(), Calls());
  EXPECT_EQ(control->MasterVolume(), 10000);
}

}  // namespace ksound
