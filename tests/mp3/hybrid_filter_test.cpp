/*
 * Checks the Layer III hybrid synthesis step (inverse MDCT, windowing and overlap-add) together
 * with alias reduction and frequency inversion, against double-precision sums written directly
 * from the formulas. The transforms work in place: a granule's spectrum cells go in, and the
 * windowed second half comes back in the same slot for the next granule to add. The tests
 * therefore copy the spectrum before the call and feed that copy to the reference functions. Slots
 * are ordered by sub-band (18 * sb + t), the output by time slot (32 * t + sb). Tables must be
 * built before a transform, alias reduction or kernel runs.
 */
#include "mp3/hybrid_filter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <tuple>
#include <vector>

#include "dsp_paths.h"

namespace ksound {

namespace {

const double kPi = 4.0 * std::atan(1.0);
// Prefilled into the output so that an exact comparison shows which positions a transform never
// wrote.
constexpr float kUntouched = 12345.0f;

// Runs both table steps, in this order, on a fresh heap object, so no test depends on tables left
// behind by another.
std::unique_ptr<DecoderTables> BuiltTables() {
  auto tables = std::make_unique<DecoderTables>();
  InitDecoderTables(*tables);
  BuildDecoderTables(*tables);
  return tables;
}

// The Layer III windows as the standard defines them, signs included.
double StandardWindow(int blockType, int i) {
  // The half-sample offset makes the slope symmetric about the middle: i = 0 and i = 35 both give
  // sin(pi / 72), about 0.044.
  const double longSlope = std::sin(kPi / 36 * (i + 0.5));
  switch (blockType) {
    case 1:
      if (i < 18) return longSlope;
      if (i < 24) return 1.0;
      // The short falling slope runs from sin(97.5 degrees), about 0.991, at i = 24 down to about
      // 0.131 at i = 29. Type 3 mirrors it over i = 6..11.
      if (i < 30) return std::sin(kPi / 12 * (i - 18 + 0.5));
      return 0.0;
    case 3:
      if (i < 6) return 0.0;
      if (i < 12) return std::sin(kPi / 12 * (i - 6 + 0.5));
      if (i < 18) return 1.0;
      return longSlope;
    // Types other than 1 and 3 get the normal window, so this function knows nothing of the three
    // short windows of type 2; ReferenceShort applies those itself.
    default:
      return longSlope;
  }
}

// Unscaled and unwindowed. The 36 results hold just 18 independent values, because x[17 - i] =
// -x[i] in the first half and x[53 - i] = x[i] in the second.
std::vector<double> DirectLongImdct(const float* X) {
  std::vector<double> x(36);
  for (int i = 0; i < 36; ++i) {
    for (int k = 0; k < 18; ++k) x[i] += X[k] * std::cos(kPi / 72 * (2 * i + 19) * (2 * k + 1));
  }
  return x;
}

// Window w of a short sub-band, whose values sit at 3k + w.
std::vector<double> DirectShortImdct(const float* X, int w) {
  // For w = 1 the sum reads X[1], X[4], up to X[16]. The 12 results have the symmetries y[5 - i] =
  // -y[i] and y[17 - i] = y[i].
  std::vector<double> y(12);
  for (int i = 0; i < 12; ++i) {
    for (int k = 0; k < 6; ++k)
      y[i] += X[3 * k + w] * std::cos(kPi / 24 * (2 * i + 7) * (2 * k + 1));
  }
  return y;
}

// Output (18 time slots) and new overlap of one sub-band, straight from the
// standard's formulas.
struct SubbandResult {
  double output[18];
  // Already windowed, so the next granule adds it without further scaling.
  double overlap[18];
};

SubbandResult ReferenceLong(const float* X, const float* previous, int windowType) {
  const std::vector<double> x = DirectLongImdct(X);
  SubbandResult r{};
  for (int t = 0; t < 18; ++t) {
    // The first windowed half completes the previous granule's overlap; the second half, window
    // positions 18..35, waits for the next granule.
    r.output[t] = StandardWindow(windowType, t) * x[t] + previous[t];
    r.overlap[t] = StandardWindow(windowType, 18 + t) * x[18 + t];
  }
  return r;
}

SubbandResult ReferenceShort(const float* X, const float* previous) {
  double z[36] = {};
  for (int w = 0; w < 3; ++w) {
    const std::vector<double> y = DirectShortImdct(X, w);
    // The three windows start at 6, 12 and 18 and overlap by six, so z[12] sums y[6] of window 0
    // and y[0] of window 1. z[0..5] and z[30..35] stay zero: the first six outputs are the
    // previous overlap alone, and the last six overlap values are zero.
    for (int i = 0; i < 12; ++i) z[6 + 6 * w + i] += std::sin(kPi * (i + 0.5) / 12) * y[i];
  }
  SubbandResult r{};
  for (int t = 0; t < 18; ++t) {
    r.output[t] = z[t] + previous[t];
    r.overlap[t] = z[18 + t];
  }
  return r;
}

// The generator is taken by reference so that successive calls draw different data; reordering the
// calls changes what a test sees.
std::vector<SpectrumCell> RandomCells(std::mt19937& random, float amplitude) {
  std::uniform_real_distribution<float> value(-amplitude, amplitude);
  std::vector<SpectrumCell> cells(kGranuleLines);
  for (SpectrumCell& cell : cells) cell.value = value(random);
  return cells;
}

// Absolute tolerance for single-precision transforms of values up to 1000.
constexpr double kTransformTolerance = 0.05;

TEST(HybridFilterTest, LongImdctLeavesTheIndependentHalf) {
  const auto tables = BuiltTables();
  std::mt19937 random(11);
  for (int round = 0; round < 20; ++round) {
    std::vector<SpectrumCell> cells = RandomCells(random, 1000.0f);
    float block[18];
    for (int k = 0; k < 18; ++k) block[k] = cells[k].value;
    // The reference has to be computed first, because LongImdct overwrites the block.
    const std::vector<double> x = DirectLongImdct(block);
    LongImdct(block, *tables);
    // Nine values from each half are enough: x[0..8] fixes x[9..17] by odd symmetry, and x[18..26]
    // fixes x[27..35] by even symmetry. The block keeps the second half first, reversed and
    // negated: block[0] is -x[26], block[8] is -x[18] and block[9] is x[0].
    for (int j = 0; j < 9; ++j) {
      EXPECT_NEAR(block[9 + j], x[j], kTransformTolerance) << "round " << round << " j " << j;
      EXPECT_NEAR(block[j], -x[26 - j], kTransformTolerance) << "round " << round << " j " << j;
    }
  }
}

TEST(HybridFilterTest, ShortImdctLeavesEachWindowsIndependentHalf) {
  const auto tables = BuiltTables();
  std::mt19937 random(12);
  for (int round = 0; round < 20; ++round) {
    std::vector<SpectrumCell> cells = RandomCells(random, 1000.0f);
    float block[18];
    for (int k = 0; k < 18; ++k) block[k] = cells[k].value;
    std::vector<double> y[3];
    for (int w = 0; w < 3; ++w) y[w] = DirectShortImdct(block, w);
    ShortImdct(block, *tables);
    for (int w = 0; w < 3; ++w) {
      // Three values from each half of the window, the second half reversed and negated as in the
      // long transform. The input is interleaved by window, but the result is grouped: window 1
      // fills block[6..11].
      const double expected[6] = {-y[w][8], -y[w][7], -y[w][6], y[w][0], y[w][1], y[w][2]};
      for (int i = 0; i < 6; ++i) {
        EXPECT_NEAR(block[6 * w + i], expected[i], kTransformTolerance)
            << "round " << round << " window " << w << " value " << i;
      }
    }
  }
}

// The expected counts are cumulative ends, found by rounding line counts up to whole sub-bands and
// capping them at usedSubbands. With 40 lines after 100, content ends at 3 (40 / 18 rounded up)
// and overlap at 6, so sub-bands 3 to 5 carry overlap.
struct CountCase {
  const char* name;
  int blockType;
  int longEnd;
  int lineCount;
  // Bounds the carried sub-bands alone. Where there is content the previous slot is added even
  // above this count, as start_block expects with a count of 0, so the slot must hold real values
  // or zeros there.
  int previousLineCount;
  int usedSubbands;
  // Expected sub-band counts: long transforms, then short ones, then carried
  // overlap; silence from there up to usedSubbands.
  int longSubbands;
  // The larger of the long end and the content end: mixed_content_below_long_part has 10 lines but
  // a long part of 36, so two sub-bands are transformed.
  int contentSubbands;
  int overlapSubbands;
};

// Each case runs through HybridTransform itself and through the filter bank
// of every other kernel set, whose frequency inversion is undone before the
// checks.
class HybridTransformTest : public ::testing::TestWithParam<std::tuple<CountCase, DspPath>> {};

// Every sub-band of the output and of both slots is checked against the
// standard's transforms, the carried overlap, silence, or "not touched",
// according to the expected counts.
TEST_P(HybridTransformTest, TransformsCarriesAndSilencesTheRightSubbands) {
  const CountCase& c = std::get<0>(GetParam());
  const DspPath path = std::get<1>(GetParam());
  SKIP_UNSUPPORTED_DSP_PATH(path);
  const auto tables = BuiltTables();
  std::mt19937 random(c.lineCount * 7 + c.previousLineCount + c.blockType);
  std::vector<SpectrumCell> current = RandomCells(random, 1000.0f);
  const std::vector<SpectrumCell> previous = RandomCells(random, 1000.0f);
  // Kept because the transform replaces the spectrum in current with the new overlap.
  const std::vector<SpectrumCell> spectrum = current;
  std::vector<float> output(kGranuleLines, kUntouched);

  int32_t lines;
  if (path == DspPath::kPortable) {
    lines = HybridTransform(*tables, current.data(), previous.data(), c.blockType, c.longEnd,
                            c.lineCount, c.previousLineCount, c.usedSubbands, output.data());
  } else {
    lines = DspKernelsFor(path).hybridTransform(
        *tables, current.data(), previous.data(), c.blockType, c.longEnd, c.lineCount,
        c.previousLineCount, c.usedSubbands, output.data(), 0);
    // A second negation restores the signs. Limiting it to the returned lines leaves the untouched
    // marker above them with its sign.
    InvertOddSubbands(output.data(), lines);
  }
  EXPECT_EQ(lines, 18 * c.overlapSubbands);

  for (int sb = 0; sb < kSubbands; ++sb) {
    SCOPED_TRACE(::testing::Message() << "sub-band " << sb);
    // The references walk 18 consecutive floats from here, so a cell must be no larger than its
    // value.
    const float* X = &spectrum[18 * sb].value;
    const float* prev = &previous[18 * sb].value;
    for (int t = 0; t < 18; ++t) {
      const float out = output[32 * t + sb];
      const float now = current[18 * sb + t].value;
      if (sb < c.contentSubbands) {
        // The long sub-bands of a type 2 block are the low part of a mixed block and take the
        // normal window.
        const SubbandResult r = sb < c.longSubbands
                                    ? ReferenceLong(X, prev, c.blockType == 2 ? 0 : c.blockType)
                                    : ReferenceShort(X, prev);
        ASSERT_NEAR(out, r.output[t], kTransformTolerance) << "time slot " << t;
        ASSERT_NEAR(now, r.overlap[t], kTransformTolerance) << "overlap " << t;
      } else {
        // Without content nothing is computed: the slot keeps its bits and carried overlap is
        // copied, hence exact comparisons here and a tolerance above.
        ASSERT_EQ(now, X[t]) << "current slot touched at " << t;
        if (sb < c.overlapSubbands) {
          ASSERT_EQ(out, prev[t]) << "carried overlap at " << t;
        } else if (sb < c.usedSubbands) {
          ASSERT_EQ(out, 0.0f) << "silence at " << t;
        } else {
          ASSERT_EQ(out, kUntouched) << "above usedSubbands at " << t;
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    SubbandCounts, HybridTransformTest,
    ::testing::Combine(
        ::testing::Values(CountCase{"silent_channel", 0, 0, 0, 0, 32, 0, 0, 0},
                          CountCase{"long_40_after_18", 0, 40, 40, 18, 32, 3, 3, 3},
                          CountCase{"long_40_after_100", 0, 40, 40, 100, 32, 3, 3, 6},
                          CountCase{"full_normal_block", 0, 576, 576, 576, 32, 32, 32, 32},
                          CountCase{"start_block", 1, 500, 500, 0, 32, 28, 28, 28},
                          CountCase{"stop_block", 3, 300, 300, 576, 32, 17, 17, 32},
                          CountCase{"short_36", 2, 0, 36, 0, 32, 0, 2, 2},
                          CountCase{"short_partial_subband", 2, 0, 37, 20, 32, 0, 3, 3},
                          CountCase{"short_full", 2, 0, 558, 0, 31, 0, 31, 31},
                          CountCase{"mixed_72", 2, 36, 72, 0, 32, 2, 4, 4},
                          CountCase{"mixed_content_below_long_part", 2, 36, 10, 0, 32, 2, 2, 2},
                          CountCase{"mixed_long_part_of_8000_hz", 2, 72, 400, 558, 31, 4, 23, 31},
                          CountCase{"capped_at_used_subbands", 0, 558, 558, 576, 31, 31, 31, 31},
                          CountCase{"previous_beyond_used_subbands", 0, 100, 100, 576, 30, 6, 6,
                                    30},
                          CountCase{"negative_counts_are_empty", 0, -5, -5, -40, 32, 0, 0, 0},
                          // Eight sub-bands and one more: a last group of eight that starts at
                          // an odd sub-band, overlapping the first.
                          CountCase{"long_8", 0, 144, 144, 0, 32, 8, 8, 8},
                          CountCase{"long_9", 3, 162, 162, 300, 32, 9, 9, 17}),
        ::testing::ValuesIn(dsp_paths::All())),
    [](const ::testing::TestParamInfo<std::tuple<CountCase, DspPath>>& info) {
      // GoogleTest needs unique names made of letters, digits and underscores, so the path name is
      // appended to the case name.
      return std::string(std::get<0>(info.param).name) + "_" + DspPathName(std::get<1>(info.param));
    });

// A start or stop block with mixed_block_flag set (as the conformance stream
// l3-si_block has them) takes the normal window in sub-bands 0 and 1 and its
// own window above, as the standard's reference decoder does; without the
// flag every sub-band takes its own window.
TEST(HybridFilterTest, StartAndStopBlocksWithTheMixedFlagUseTheNormalWindowBelowSubband2) {
  const auto tables = BuiltTables();
  for (int blockType : {1, 3}) {
    for (int mixed : {0, 1}) {
      SCOPED_TRACE(::testing::Message() << "block type " << blockType << ", mixed " << mixed);
      std::mt19937 random(blockType * 2 + mixed);
      std::vector<SpectrumCell> current = RandomCells(random, 1000.0f);
      const std::vector<SpectrumCell> previous = RandomCells(random, 1000.0f);
      const std::vector<SpectrumCell> spectrum = current;
      std::vector<float> output(kGranuleLines, kUntouched);
      // The 90 lines are five sub-bands, enough to cover both sides of the change of window at
      // sub-band 2.
      ASSERT_EQ(HybridTransform(*tables, current.data(), previous.data(), blockType, 90, 90, 0, 32,
                                output.data(), mixed),
                90);
      for (int sb = 0; sb < 5; ++sb) {
        const int window = mixed && sb < 2 ? 0 : blockType;
        const SubbandResult r =
            ReferenceLong(&spectrum[18 * sb].value, &previous[18 * sb].value, window);
        for (int t = 0; t < 18; ++t) {
          ASSERT_NEAR(output[32 * t + sb], r.output[t], kTransformTolerance) << sb << ", " << t;
          ASSERT_NEAR(current[18 * sb + t].value, r.overlap[t], kTransformTolerance)
              << sb << ", " << t;
        }
      }
    }
  }
}

TEST(HybridFilterTest, ConsecutiveGranulesOverlapThroughTheSlots) {
  // Two granules through alternating slots equal the standard's overlap-add
  // of the two windowed transforms.
  const auto tables = BuiltTables();
  std::mt19937 random(5);
  std::vector<SpectrumCell> slots[2] = {RandomCells(random, 500.0f), RandomCells(random, 500.0f)};
  // Copied before the calls, since both slots are overwritten with overlap.
  const std::vector<SpectrumCell> spectra[2] = {slots[0], slots[1]};
  std::vector<SpectrumCell> silence(kGranuleLines);
  for (SpectrumCell& cell : silence) cell.value = 0.0f;
  std::vector<float> output(kGranuleLines);

  ASSERT_EQ(
      HybridTransform(*tables, slots[0].data(), silence.data(), 1, 576, 576, 0, 32, output.data()),
      576);
  // The first call left its overlap in slots[0], which now serves as the previous slot. A start
  // block followed by a short block makes the window slopes match. The output buffer is reused, so
  // the comparison below covers the second granule.
  ASSERT_EQ(
      HybridTransform(*tables, slots[1].data(), slots[0].data(), 2, 0, 576, 576, 32, output.data()),
      576);
  for (int sb = 0; sb < kSubbands; ++sb) {
    const SubbandResult first = ReferenceLong(&spectra[0][18 * sb].value, &silence[0].value, 1);
    float overlap[18];
    for (int t = 0; t < 18; ++t) overlap[t] = static_cast<float>(first.overlap[t]);
    const SubbandResult second = ReferenceShort(&spectra[1][18 * sb].value, overlap);
    for (int t = 0; t < 18; ++t) {
      ASSERT_NEAR(output[32 * t + sb], second.output[t], kTransformTolerance)
          << "sub-band " << sb << " time slot " << t;
    }
  }
}

TEST(HybridFilterTest, InvertOddSubbandsNegatesOddTimeSlotsOfOddSubbands) {
  struct Case {
    int lines;
    int invertedSubbands;
  };
  // Line counts round up to whole sub-bands: 19 lines reach sub-band 1 and invert it, while 18
  // cover just sub-band 0, which is even and stays as it is. Zero and negative counts change
  // nothing.
  for (const Case c : {Case{576, 32}, Case{558, 31}, Case{40, 3}, Case{19, 2}, Case{18, 1},
                       Case{0, 0}, Case{-18, 0}}) {
    SCOPED_TRACE(c.lines);
    std::vector<float> output(kGranuleLines);
    // Starting at 1 avoids a zero, whose missing negation would go unnoticed because -0.0 equals
    // 0.0.
    for (int i = 0; i < kGranuleLines; ++i) output[i] = static_cast<float>(i + 1);
    InvertOddSubbands(output.data(), c.lines);
    for (int t = 0; t < 18; ++t) {
      for (int sb = 0; sb < kSubbands; ++sb) {
        const bool inverted = (t & 1) && (sb & 1) && sb < c.invertedSubbands;
        const float original = static_cast<float>(32 * t + sb + 1);
        ASSERT_EQ(output[32 * t + sb], inverted ? -original : original) << t << ", " << sb;
      }
    }
  }
}

TEST(HybridFilterTest, AntialiasButterfliesTheFirstBoundaries) {
  const auto tables = BuiltTables();
  // The alias-reduction coefficients ci of Layer III.
  const double coefficients[8] = {-0.6, -0.535, -0.33, -0.185, -0.095, -0.041, -0.0142, -0.0037};
  std::mt19937 random(3);
  // 31 is the upper end, as 32 sub-bands have 31 inner boundaries.
  for (int n : {0, 1, 5, 31}) {
    SCOPED_TRACE(n);
    std::vector<SpectrumCell> cells = RandomCells(random, 1000.0f);
    std::vector<double> expected(kGranuleLines);
    for (int i = 0; i < kGranuleLines; ++i) expected[i] = cells[i].value;
    for (int j = 1; j <= n; ++j) {
      for (int i = 0; i < 8; ++i) {
        const double root = std::sqrt(1.0 + coefficients[i] * coefficients[i]);
        const double cs = 1.0 / root, ca = coefficients[i] / root;
        const double a = expected[18 * j - 1 - i], b = expected[18 * j + i];
        expected[18 * j - 1 - i] = a * cs - b * ca;
        expected[18 * j + i] = b * cs + a * ca;
      }
    }
    Antialias(cells.data(), n, *tables);
    // Comparing the whole granule also shows that lines beyond boundary n keep their values.
    for (int i = 0; i < kGranuleLines; ++i) ASSERT_NEAR(cells[i].value, expected[i], 1e-3) << i;
  }
}

}  // namespace

}  // namespace ksound
