// The mixer's inner loops against each other: the shortcuts taken for a
// same-rate or a double-rate voice give what linear interpolation gives, and
// the band-limited loop for positions on tabulated phases gives what the
// interpolating one gives.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "platform/portable/mixer/filter_kernels.h"
#include "platform/portable/mixer/filter_tables.h"
#include "platform/portable/mixer/mix_kernels.h"

namespace {

using ksound_portable::kPhaseOne;
using ksound_portable::MixKernels;
using ksound_portable::ResampleKernel;
using ksound_portable::SelectMixKernels;

// The sample layout a test runs on: bits per sample and interleaved channels. It is the suite's
// parameter, so each TEST_P body runs once for every layout listed at the end of the file.
struct Layout {
  unsigned bits;
  unsigned channels;
};

// Positions here are 64-bit fixed point: the upper 32 bits are the source frame, the lower 32 the
// fraction, and kPhaseOne is one frame. A step is the distance in source frames between two output
// frames, so kPhaseOne / 2 doubles the rate.
class MixKernelsTest : public ::testing::TestWithParam<Layout> {
 protected:
  // Source frames of noise, in the layout's bytes.
  std::vector<uint8_t> Noise(size_t frames) const {
    // The seed is fixed, so each call gives the same bytes and a failure repeats from run to run.
    std::mt19937 random(7);
    std::vector<uint8_t> bytes(frames * GetParam().channels * GetParam().bits / 8);
    for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(random());
    return bytes;
  }

  // Source frames of noise on the 16-bit scale, as the band-limited loops
  // read them: two planes of frames floats.
  std::vector<float> NoisePlanes(size_t frames) const {
    const std::vector<uint8_t> samples = Noise(frames);
    std::vector<float> planes(2 * frames);
    // The frame count is passed again as the stride, which puts the second channel's plane that
    // many floats after the first. Tests must hand the filter kernels the same stride.
    SelectMixKernels(GetParam().bits, GetParam().channels)
        .convert(samples.data(), 0, static_cast<uint32_t>(frames), planes.data(), frames);
    return planes;
  }

  // Runs one kernel over interleaved samples and returns its count output frames. The phase the
  // kernel returns, where the next run would begin, goes to after.
  static std::vector<float> Run(ResampleKernel kernel, const std::vector<uint8_t>& samples,
                                uint32_t count, uint64_t phase, uint64_t step, unsigned channels,
                                uint64_t* after) {
    // Prefilled with a value far outside the 16-bit range, so that a sample one kernel fails to
    // write differs from what the other wrote.
    std::vector<float> out(static_cast<size_t>(count) * channels, -99999.0f);
    *after = kernel(samples.data(), out.data(), count, phase, step);
    return out;
  }
};

TEST_P(MixKernelsTest, ShortcutsAgreeWithInterpolation) {
  const Layout layout = GetParam();
  const MixKernels kernels = SelectMixKernels(layout.bits, layout.channels);
  ASSERT_NE(kernels.interpolating, nullptr);
  const std::vector<uint8_t> samples = Noise(64);
  struct Case {
    ResampleKernel kernel;
    uint64_t step;
    uint64_t phase;
  };
  // Each shortcut runs at the one step it is made for. Doubling starts once on a whole and once on
  // a half frame, because its outputs alternate between the two positions and the start decides
  // which comes first.
  const Case cases[] = {
      {kernels.whole, kPhaseOne, 5 * kPhaseOne},
      {kernels.doubling, kPhaseOne / 2, 3 * kPhaseOne},
      {kernels.doubling, kPhaseOne / 2, 3 * kPhaseOne + kPhaseOne / 2},
  };
  for (const Case& c : cases) {
    // Short, odd and longer counts reach both the main part of a loop and its leftovers. The
    // furthest run ends at frame 5 + 40 = 45, below the limit of 62, so none of the present cases
    // is skipped.
    for (uint32_t count : {1u, 2u, 3u, 4u, 5u, 8u, 17u, 40u}) {
      // Frames read stay inside the 64 of the source.
      if ((c.phase + count * c.step) >> 32 >= 62) continue;
      uint64_t shortcutAfter = 0;
      uint64_t linearAfter = 0;
      const std::vector<float> shortcut =
          Run(c.kernel, samples, count, c.phase, c.step, layout.channels, &shortcutAfter);
      const std::vector<float> linear = Run(kernels.interpolating, samples, count, c.phase, c.step,
                                            layout.channels, &linearAfter);
      // Phases are integers and must match exactly, since an error would carry into the next run;
      // samples are floats and get a small tolerance.
      EXPECT_EQ(shortcutAfter, linearAfter) << "count " << count;
      for (size_t i = 0; i < linear.size(); ++i)
        ASSERT_NEAR(shortcut[i], linear[i], 0.01f)
            << "step " << c.step << ", phase " << c.phase << ", count " << count << ", value " << i;
    }
  }
}

TEST_P(MixKernelsTest, InterpolationIsLinearBetweenNeighbours) {
  const Layout layout = GetParam();
  const MixKernels kernels = SelectMixKernels(layout.bits, layout.channels);
  const std::vector<uint8_t> samples = Noise(400);
  // Whole frames for reference, then runs at steps below and above one frame,
  // long and short.
  std::vector<float> whole(400 * layout.channels);
  // The expected values are built from this same-rate output, so the test checks interpolation
  // relative to the whole kernel. Only 398 frames are filled: a new case must keep its last frame
  // and that frame's right neighbour below 398. The furthest now, 1000 outputs at 8000 / 22050,
  // needs frame 363.
  kernels.whole(samples.data(), whole.data(), 398, 0, kPhaseOne);
  struct Case {
    uint64_t step;
    uint32_t count;
  };
  // The multiplication comes before the division, since 3 / 10 alone would be zero in integers.
  // The 12345 added to a step of two frames makes the fraction drift slowly instead of staying the
  // same for the whole run.
  for (const Case c : {Case{kPhaseOne * 3 / 10, 700}, Case{kPhaseOne * 3 / 10, 7},
                       Case{kPhaseOne * 8000 / 22050, 1000}, Case{kPhaseOne, 300},
                       Case{kPhaseOne * 44100 / 22050 + 12345, 150}}) {
    // Starting a seventh of a frame in gives even the step of one whole frame a weight other than
    // zero.
    const uint64_t start = kPhaseOne / 7;
    std::vector<float> out(static_cast<size_t>(c.count) * layout.channels);
    const uint64_t after =
        kernels.interpolating(samples.data(), out.data(), c.count, start, c.step);
    EXPECT_EQ(after, start + c.count * c.step);
    for (size_t n = 0; n < c.count; ++n) {
      const uint64_t phase = start + n * c.step;
      const size_t frame = static_cast<size_t>(phase >> 32);
      // The cast keeps the lower 32 bits, the fraction. With a step of 0.3, output 3 lies at 0.143
      // + 0.9 = 1.043, so it is frame 1 plus 0.043 of the way to frame 2.
      const double weight = static_cast<double>(static_cast<uint32_t>(phase)) / kPhaseOne;
      for (unsigned ch = 0; ch < layout.channels; ++ch) {
        const double a = whole[frame * layout.channels + ch];
        const double b = whole[(frame + 1) * layout.channels + ch];
        ASSERT_NEAR(out[n * layout.channels + ch], a + (b - a) * weight, 0.05)
            << "step " << c.step << ", frame " << n;
      }
    }
  }
  // A layout with no kernels gives null pointers, which a caller can test for, and not the kernels
  // of a similar layout.
  EXPECT_EQ(SelectMixKernels(24, 1).interpolating, nullptr);
  EXPECT_EQ(SelectMixKernels(16, 3).interpolating, nullptr);
}

TEST_P(MixKernelsTest, FilterOnTabulatedPhasesAgreesWithInterpolation) {
  const Layout layout = GetParam();
  // Room for the longest run: 700 outputs at two frames each, from frame 1, reach position 1 + 699
  // * 2 = 1399, and the filter's own length needs frames beyond that.
  constexpr size_t kStride = 3000;
  const std::vector<float> planes = NoisePlanes(kStride);
  // The two stages of ratios up to 1:1 at twice the rate (every half
  // frame) and on whole frames, and 2:1 down (on whole frames, with the
  // wider filter of that ratio).
  struct Case {
    const ksound_portable::FilterTable* table;
    uint64_t step;
  };
  for (const Case c :
       {Case{ksound_portable::OversamplingTable(), kPhaseOne / 2},
        Case{ksound_portable::OversampledTable(), kPhaseOne / 2},
        Case{ksound_portable::OversampledTable(), kPhaseOne},
        Case{ksound_portable::DownsamplingTableForStep(2 * kPhaseOne), 2 * kPhaseOne}}) {
    const ksound_portable::FilterTable* table = c.table;
    const uint64_t step = c.step;
    ASSERT_NE(table, nullptr);
    const ksound_portable::FilterKernels filters =
        ksound_portable::SelectFilterKernels(layout.channels, *table);
    // The second start is half a frame for the half-frame step and a whole frame for the others,
    // so that every position of a run falls on a tabulated phase.
    for (const uint64_t phase : {uint64_t{0}, step == kPhaseOne / 2 ? kPhaseOne / 2 : kPhaseOne}) {
      // The condition for using onPhase. It takes start and step together, as both decide where
      // later outputs fall.
      ASSERT_TRUE(ksound_portable::StaysOnTabulatedPhases(*table, phase, step));
      const uint32_t count = 700;
      std::vector<float> onPhase(count * layout.channels);
      std::vector<float> interpolated(count * layout.channels);
      const uint64_t after =
          filters.onPhase(*table, planes.data(), kStride, onPhase.data(), count, phase, step);
      EXPECT_EQ(after, filters.interpolating(*table, planes.data(), kStride, interpolated.data(),
                                             count, phase, step));
      EXPECT_EQ(after, phase + count * step);
      for (size_t i = 0; i < onPhase.size(); ++i)
        ASSERT_NEAR(onPhase[i], interpolated[i], 0.05f) << "step " << step << ", value " << i;
    }
  }
  EXPECT_EQ(ksound_portable::SelectFilterKernels(3, *ksound_portable::OversampledTable()).onPhase,
            nullptr);
}

// Every vector width the processor has gives the baseline's output (to the
// rounding of a different order of additions), for the fixed-length filters
// of the two stages of ratios up to 1:1 and the longer ones of lower ratios,
// on and off the tabulated phases.
TEST_P(MixKernelsTest, FilterGivesTheSameAtEveryVectorWidth) {
  using ksound_portable::VectorWidth;
  const Layout layout = GetParam();
  constexpr size_t kStride = 3000;
  const std::vector<float> planes = NoisePlanes(kStride);
  // Counts the comparisons made with wider vectors, so that a run that compared nothing is
  // reported as skipped and not as passed.
  int widths = 0;
  struct Case {
    const ksound_portable::FilterTable* table;
    uint64_t step;
  };
  // The second stage reads a signal already at twice the rate, so its steps count half frames of
  // the source: 44100 / 24000 = 1.8375 is about 0.92 source frames, still within 1:1. The
  // downsampling tables are made for the very step they run at.
  for (const Case c :
       {Case{ksound_portable::OversamplingTable(), kPhaseOne / 2},
        Case{ksound_portable::OversampledTable(), kPhaseOne * 16000 / 48000},
        Case{ksound_portable::OversampledTable(), kPhaseOne * 44100 / 24000},
        Case{ksound_portable::DownsamplingTableForStep(kPhaseOne * 48000 / 22050),
             kPhaseOne * 48000 / 22050},
        Case{ksound_portable::DownsamplingTableForStep(kPhaseOne * 3), kPhaseOne * 3}}) {
    ASSERT_NE(c.table, nullptr);
    const ksound_portable::FilterTable& table = *c.table;
    const uint64_t step = c.step;
    const ksound_portable::FilterKernels baseline =
        ksound_portable::SelectFilterKernels(layout.channels, table, VectorWidth::kBaseline);
    ASSERT_NE(baseline.interpolating, nullptr);
    const uint32_t count = 500;
    std::vector<float> expected(count * layout.channels);
    baseline.interpolating(table, planes.data(), kStride, expected.data(), count, kPhaseOne / 3,
                           step);
    for (const VectorWidth width : {VectorWidth::kAvx2, VectorWidth::kAvx512}) {
      const ksound_portable::FilterKernels wide =
          ksound_portable::SelectFilterKernels(layout.channels, table, width);
      // Checked both ways: a width the processor lacks must give null, and one it has must give a
      // kernel. A null one is passed over before any call.
      EXPECT_EQ(wide.interpolating == nullptr, !ksound_portable::ProcessorHas(width));
      if (wide.interpolating == nullptr) continue;
      ++widths;
      std::vector<float> out(count * layout.channels);
      wide.interpolating(table, planes.data(), kStride, out.data(), count, kPhaseOne / 3, step);
      for (size_t i = 0; i < out.size(); ++i)
        ASSERT_NEAR(out[i], expected[i], 0.05f) << "step " << step << ", value " << i;
    }
  }
  if (widths == 0) GTEST_SKIP() << "the processor has only the baseline's vectors";
}

// The first stage's own loop (both phases of a window from the same loads)
// gives what the filter loop of its table gives, at every width, from a
// whole or a half frame, for counts that end on either phase.
TEST(OversamplingKernelTest, AgreesWithTheFilterLoopOfItsTable) {
  using ksound_portable::VectorWidth;
  const ksound_portable::FilterTable& table = *ksound_portable::OversamplingTable();
  const ksound_portable::FilterKernels reference =
      ksound_portable::SelectFilterKernels(1, table, VectorWidth::kBaseline);
  std::vector<float> source(600);
  // A small generator whose unsigned arithmetic wraps around. The shift keeps the upper 16 bits
  // with their sign, so values span -32768 to 32767.
  uint32_t state = 99;
  for (float& value : source) {
    state = state * 1664525u + 1013904223u;
    value = static_cast<float>(static_cast<int32_t>(state) >> 16);
  }
  // The special loop exists for the first stage's table only; any other caller must be ready for
  // null.
  EXPECT_EQ(ksound_portable::SelectOversamplingKernel(*ksound_portable::OversampledTable()),
            nullptr);
  for (const VectorWidth width : {VectorWidth::kBaseline, VectorWidth::kAvx2}) {
    const ksound_portable::FilterKernel kernel =
        ksound_portable::SelectOversamplingKernel(table, width);
    EXPECT_EQ(kernel == nullptr, !ksound_portable::ProcessorHas(width));
    if (kernel == nullptr) continue;
    for (const uint64_t phase : {uint64_t{0}, kPhaseOne / 2}) {
      // Two outputs share a window, so odd counts stop halfway through a pair. From phase 0, a
      // count of 7 gives positions 0 to 3 in halves and returns 3.5.
      for (const uint32_t count : {1u, 2u, 7u, 8u, 9u, 16u, 17u, 301u}) {
        std::vector<float> expected(count);
        std::vector<float> out(count);
        // The stride is 0 because one channel has a single plane and no second one to find.
        const uint64_t after = reference.onPhase(table, source.data(), 0, expected.data(), count,
                                                 phase, kPhaseOne / 2);
        EXPECT_EQ(kernel(table, source.data(), 0, out.data(), count, phase, kPhaseOne / 2), after);
        for (uint32_t n = 0; n < count; ++n)
          ASSERT_NEAR(out[n], expected[n], 0.05f)
              << "phase " << phase << ", count " << count << ", frame " << n;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Layouts, MixKernelsTest,
                         ::testing::Values(Layout{8, 1}, Layout{8, 2}, Layout{16, 1},
                                           Layout{16, 2}),
                         [](const ::testing::TestParamInfo<Layout>& info) {
                           // Makes test names such as 16BitStereo. Names must be unique and free
                           // of punctuation, so a layout with another channel count would need a
                           // name of its own here.
                           return std::to_string(info.param.bits) + "Bit" +
                                  (info.param.channels == 1 ? "Mono" : "Stereo");
                         });

}  // namespace
