/*
 * Compares picked entries of the decoder's lookup tables with values worked out here in double
 * precision from their formulas. The fixture clears and builds a new set of tables for each test,
 * so the tests share no state. Three tests pass lists of entries to a common checker, which
 * compares exactly or within a tolerance. The last test looks at the order of calls instead:
 * clearing comes first and sets the pointers, and building may then be repeated on the same object
 * with the same result.
 */
#include "mp3/decoder_tables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace ksound {

namespace {

const double kPi = 4.0 * std::atan(1.0);

// One table entry to check. The expected value stays in double, so the single-precision rounding
// of the entry is covered by the tolerance.
struct ValueCase {
  const char* name;
  float actual;
  double expected;
  double tolerance;  // 0: exact
};

// Uses EXPECT checks, so one wrong entry does not hide the ones after it; the trace puts the
// entry's name into the failure message.
void ExpectValues(const std::vector<ValueCase>& cases) {
  for (const ValueCase& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.tolerance == 0.0) {
      // The expected value is narrowed to float first, so an exact case asks for the very float
      // that the formula rounds to.
      EXPECT_EQ(c.actual, static_cast<float>(c.expected));
    } else {
      EXPECT_NEAR(c.actual, c.expected, c.tolerance);
    }
  }
}

// Relative tolerance of single precision storage for a double-precision value.
double Single(double expected) { return 2e-7 * std::fmax(1.0, std::fabs(expected)); }

class DecoderTablesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tables_ = std::make_unique<DecoderTables>();
    // Clearing has to come before building, since it zeroes the tables and would wipe out built
    // values.
    InitDecoderTables(*tables_);
    BuildDecoderTables(*tables_);
    synthesis_ = std::make_unique<SynthesisState>();
    BuildSynthesisCosines(*synthesis_);
  }

  std::unique_ptr<DecoderTables> tables_;
  std::unique_ptr<SynthesisState> synthesis_;
};

// The gain entries follow 2^((i - 156) / 4): index 216 gives 2^15 = 32768 and index 0 gives 2^-39.
// Entry [s][p][f] of scaleFactorGain is 2^(-(1 + s)(p + f) / 2), so [1][3][31] is 2^-34. The
// pow43Table index is the signed value plus 32, which places zero at 32. Powers of two fit a float
// exactly and are checked with tolerance 0.
TEST_F(DecoderTablesTest, RequantisationTablesHoldTheirEdgeValues) {
  const RequantTables& r = tables_->requant;
  ExpectValues({
      {"gainTable[216] is global_gain 210 in 16-bit units", r.gainTable[216], 32768.0, 0},
      {"gainTable[0]", r.gainTable[0], std::ldexp(1.0, -39), 0},
      {"gainTable[261]", r.gainTable[261], std::pow(2.0, 105 / 4.0), Single(std::pow(2.0, 26.25))},
      {"gainTable[157]", r.gainTable[157], std::pow(2.0, 0.25), Single(1.19)},
      {"scaleFactorGain[1][3][31]", r.scaleFactorGain[1][3][31], std::ldexp(1.0, -34), 0},
      {"scaleFactorGain[0][0][0]", r.scaleFactorGain[0][0][0], 1.0, 0},
      {"scaleFactorGain[0][1][2]", r.scaleFactorGain[0][1][2], std::pow(2.0, -1.5), Single(1)},
      {"scaleFactorGain[1][2][0]", r.scaleFactorGain[1][2][0], 0.25, 0},
      {"pow43Table[0] is -32^(4/3)", r.pow43Table[0], -std::pow(32.0, 4.0 / 3.0), Single(101.6)},
      {"pow43Table[32] is 0", r.pow43Table[32], 0.0, 0},
      {"pow43Table[33] is 1", r.pow43Table[33], 1.0, Single(1)},
      {"pow43Table[63] is 31^(4/3)", r.pow43Table[63], std::pow(31.0, 4.0 / 3.0), Single(97.7)},
      {"pow43Table[30] is -2^(4/3)", r.pow43Table[30], -std::pow(2.0, 4.0 / 3.0), Single(2.5)},
      {"subblockGainTable[0]", r.subblockGainTable[0], 1.0, 0},
      {"subblockGainTable[7]", r.subblockGainTable[7], std::ldexp(1.0, -14), 0},
  });
}

TEST_F(DecoderTablesTest, StereoAndAntialiasPairsFollowTheirRules) {
  // For positions 0 to 6 the left factor is t / (1 + t) with t = tan(position * pi / 12); at
  // position 3, t is 1 and both sides get 0.5. First index 1 scales the pair by sqrt 2. Position 7
  // is a special case that leaves the left channel at 1.
  const auto& m1 = tables_->mpeg1IntensityPairs;
  // The last index is 2^slen - 1 + position, so slen 2 takes 3 to 6 and slen 5 takes 31 to 62. Odd
  // positions lower the left factor and even ones the right: slen 5 position 29 is index 60, with
  // left 2^(-15/4). The first index picks steps of 2^(-1/4) or 2^(-1/2), the second adds sqrt 2.
  // The last position of each slen is a special case without that scaling.
  const auto& lsf = tables_->lsfIntensityPairs;
  const double root2 = std::sqrt(2.0);
  const double quarter = std::pow(2.0, -0.25);
  ExpectValues({
      {"mpeg1 [0][0] left", m1[0][0].first, 0.0, 1e-7},
      {"mpeg1 [0][0] right", m1[0][0].second, 1.0, Single(1)},
      {"mpeg1 [0][3] left", m1[0][3].first, 0.5, Single(1)},
      {"mpeg1 [0][3] right", m1[0][3].second, 0.5, Single(1)},
      {"mpeg1 [0][6] left", m1[0][6].first, 1.0, Single(1)},
      {"mpeg1 [0][6] right", m1[0][6].second, 0.0, 1e-7},
      {"mpeg1 [0][2] left is tan(pi/6) / (1 + tan(pi/6))", m1[0][2].first,
       std::tan(kPi / 6) / (1 + std::tan(kPi / 6)), Single(1)},
      {"mpeg1 [1][3] left carries sqrt 2", m1[1][3].first, root2 / 2, Single(1)},
      {"mpeg1 [0][7] left", m1[0][7].first, 1.0, 0},
      {"mpeg1 [0][7] right", m1[0][7].second, 0.0, 0},
      {"mpeg1 [1][7] left", m1[1][7].first, 1.0, 0},
      {"mpeg1 [1][7] right", m1[1][7].second, 1.0, 0},
      {"lsf slen 0, its only position", lsf[0][0][0].first, 1.0, 0},
      {"lsf slen 0 right", lsf[0][0][0].second, 0.0, 0},
      {"lsf [0][0][1] slen 1 position 0 left", lsf[0][0][1].first, 1.0, 0},
      {"lsf [0][0][1] right", lsf[0][0][1].second, 1.0, 0},
      {"lsf [0][0][2] slen 1 last left", lsf[0][0][2].first, 1.0, 0},
      {"lsf [0][0][2] right", lsf[0][0][2].second, 0.0, 0},
      {"lsf [0][0][3] slen 2 position 0 left", lsf[0][0][3].first, 1.0, 0},
      {"lsf [0][0][3] right", lsf[0][0][3].second, 1.0, 0},
      {"lsf [0][0][4] slen 2 position 1 left", lsf[0][0][4].first, quarter, Single(1)},
      {"lsf [0][0][4] right", lsf[0][0][4].second, 1.0, 0},
      {"lsf [1][1][5] slen 2 position 2 left", lsf[1][1][5].first, root2, Single(1.5)},
      {"lsf [1][1][5] right is sqrt 2 / sqrt 2", lsf[1][1][5].second, 1.0, Single(1)},
      {"lsf [0][1][6] slen 2 last left", lsf[0][1][6].first, 1.0, 0},
      {"lsf [0][1][6] right under mid/side", lsf[0][1][6].second, 1.0, 0},
      {"lsf [0][0][60] slen 5 position 29", lsf[0][0][60].first, std::pow(2.0, -15 / 4.0),
       Single(1)},
      {"lsf [1][0][61] slen 5 position 30", lsf[1][0][61].second, std::pow(2.0, -7.5), Single(1)},
      {"lsf [1][0][62] slen 5 last left", lsf[1][0][62].first, 1.0, 0},
      {"lsf [1][0][62] right", lsf[1][0][62].second, 0.0, 0},
      {"lsf [1][1][63] unused left", lsf[1][1][63].first, 0.0, 0},
      {"lsf [0][0][63] unused right", lsf[0][0][63].second, 0.0, 0},
  });

  // The alias-reduction coefficients ci of Layer III.
  const double coefficients[8] = {-0.6, -0.535, -0.33, -0.185, -0.095, -0.041, -0.0142, -0.0037};
  // Each pair is 1 / sqrt(1 + c^2) and c / sqrt(1 + c^2), so its squares add up to 1. For c = -0.6
  // the root is about 1.166, which gives about 0.857 and -0.514.
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(i);
    const double root = std::sqrt(1.0 + coefficients[i] * coefficients[i]);
    EXPECT_NEAR(tables_->antialiasPairs[i].first, 1.0 / root, Single(1));
    EXPECT_NEAR(tables_->antialiasPairs[i].second, coefficients[i] / root, Single(1));
  }
}

TEST_F(DecoderTablesTest, TransformConstantsAndWindows) {
  // The windows carry signs as well as slopes: the cases pin the change of sign between entries 8
  // and 9 of the long window and between 2 and 3 of the short one.
  const auto& w = tables_->imdctWindows;
  // Set 3 is stored as rows of four, with even row numbers and odd column numbers: row 16, column
  // 7 is at 4 * 8 + 3 = 35, its last entry.
  const float* const* sets = tables_->imdctCosines;
  ExpectValues({
      {"synthesisCosines[0]", synthesis_->synthesisCosines[0], 0.5 / std::cos(kPi / 64), Single(1)},
      {"synthesisCosines[15]", synthesis_->synthesisCosines[15], 0.5 / std::cos(31 * kPi / 64),
       Single(10.2)},
      {"synthesisCosines[16] starts the 16-point stage", synthesis_->synthesisCosines[16],
       0.5 / std::cos(kPi / 32), Single(1)},
      {"synthesisCosines[29]", synthesis_->synthesisCosines[29], 0.5 / std::cos(3 * kPi / 8),
       Single(1.3)},
      {"synthesisCosines[30]", synthesis_->synthesisCosines[30], std::sqrt(2.0) / 2, Single(1)},
      {"imdctWindows[2][3] negated", w[2][3], -std::sin(3.5 * kPi / 12), Single(1)},
      {"imdctWindows[2][2] kept", w[2][2], std::sin(2.5 * kPi / 12), Single(1)},
      {"imdctWindows[2][12] beyond the short window", w[2][12], 0.0, 0},
      {"imdctWindows[0][9] negated", w[0][9], -std::sin(9.5 * kPi / 36), Single(1)},
      {"imdctWindows[0][8] kept", w[0][8], std::sin(8.5 * kPi / 36), Single(1)},
      {"imdctWindows[0][35] negated", w[0][35], -std::sin(35.5 * kPi / 36), Single(1)},
      {"imdctWindows[1][20] flat top", w[1][20], -1.0, 0},
      {"imdctWindows[1][26] short slope", w[1][26], -std::sin(8.5 * kPi / 12), Single(1)},
      {"imdctWindows[1][31] closed", w[1][31], 0.0, 0},
      {"imdctWindows[3][3] closed", w[3][3], 0.0, 0},
      {"imdctWindows[3][7] short slope", w[3][7], std::sin(1.5 * kPi / 12), Single(1)},
      {"imdctWindows[3][14] flat top", w[3][14], -1.0, 0},
      {"imdctWindows[3][25] long slope", w[3][25], -std::sin(25.5 * kPi / 36), Single(1)},
      {"set 1 first", sets[0][0], 2 * std::cos(kPi / 72), Single(2)},
      {"set 1 last", sets[0][17], 2 * std::cos(35 * kPi / 72), Single(1)},
      {"set 2 last", sets[1][8], 2 * std::cos(17 * kPi / 36), Single(1)},
      {"set 3 row 2 column 3", sets[2][4 * 1 + 1], std::cos(3 * 2 * kPi / 36), Single(1)},
      {"set 3 row 16 column 7", sets[2][4 * 8 + 3], std::cos(7 * 16 * kPi / 36), Single(1)},
      {"set 4 last", sets[3][5], std::cos(11 * kPi / 24), Single(1)},
      {"set 5 middle", sets[4][1], 2 * std::cos(3 * kPi / 12), Single(2)},
      {"set 6 is sqrt 3", sets[5][0], std::sqrt(3.0), Single(2)},
  });
}

TEST_F(DecoderTablesTest, InitClearsAndPointsAtTheSetsAndBuildingAgainChangesNothing) {
  auto fresh = std::make_unique<DecoderTables>();
  // Fills the object with a non-zero pattern, so the zeros and pointers found later must come from
  // InitDecoderTables and not from the allocation.
  std::memset(static_cast<void*>(fresh.get()), 0x5A, sizeof(DecoderTables));
  InitDecoderTables(*fresh);
  // The six sets lie one after another with 18, 9, 36, 6, 3 and 1 values, so the last set is the
  // single value at index 72.
  const int starts[6] = {0, 18, 27, 63, 69, 72};
  for (int set = 0; set < 6; ++set) {
    EXPECT_EQ(fresh->imdctCosines[set], fresh->imdctCosineValues + starts[set]) << set;
  }
  EXPECT_EQ(fresh->imdctCosineValues[72], 0.0f);
  EXPECT_EQ(fresh->requant.gainTable[216], 0.0f);
  EXPECT_EQ(fresh->lsfIntensityPairs[1][1][62].second, 0.0f);

  fresh->requant.reorderScratch[100] = 7.0f;
  BuildDecoderTables(*fresh);
  EXPECT_EQ(fresh->requant.reorderScratch[100], 7.0f) << "scratch is not a table";
  // Back to the cleared value, so that the marker cannot show up as a difference in the byte
  // comparisons below.
  fresh->requant.reorderScratch[100] = 0.0f;
  // The pointers must still lead into this object's own values after a build. They differ between
  // two objects, which is why the comparisons leave them out.
  for (int set = 0; set < 6; ++set) {
    EXPECT_EQ(fresh->imdctCosines[set], fresh->imdctCosineValues + starts[set]) << set;
  }
  // Everything apart from the pointers must equal a second, independent build.
  EXPECT_EQ(0, std::memcmp(fresh->imdctCosineValues, tables_->imdctCosineValues,
                           sizeof fresh->imdctCosineValues));
  // Covers the bytes from imdctWindows to the end of the struct. The cosine values are compared on
  // their own above.
  const size_t tail = sizeof(DecoderTables) - offsetof(DecoderTables, imdctWindows);
  EXPECT_EQ(0, std::memcmp(&fresh->imdctWindows, &tables_->imdctWindows, tail));

  // A table a decoder overwrote is filled in again by the next build, all of
  // them, since Setup rebuilds into the decoder's own tables.
  fresh->imdctCosineValues[40] = 9.0f;
  // The spoilt entries are spread over the tables, and 9 is not the right value for them, so a
  // table that the build skipped would fail the comparison.
  fresh->imdctWindows[3][20] = 9.0f;
  fresh->requant.gainTable[216] = 9.0f;
  fresh->requant.scaleFactorGain[1][2][3] = 9.0f;
  fresh->requant.pow43Table[63] = 9.0f;
  fresh->requant.subblockGainTable[7] = 9.0f;
  fresh->antialiasPairs[5].second = 9.0f;
  fresh->mpeg1IntensityPairs[1][3].first = 9.0f;
  fresh->lsfIntensityPairs[1][1][62].second = 9.0f;
  // InitDecoderTables is deliberately not called again here: the build alone has to restore the
  // entries, without relying on cleared memory.
  BuildDecoderTables(*fresh);
  EXPECT_EQ(0, std::memcmp(fresh->imdctCosineValues, tables_->imdctCosineValues,
                           sizeof fresh->imdctCosineValues));
  EXPECT_EQ(0, std::memcmp(&fresh->imdctWindows, &tables_->imdctWindows, tail));
}

}  // namespace

}  // namespace ksound
