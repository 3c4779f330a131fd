// Requantisation and the stereo stages as free functions, driven without a
// decoder object: a granule's cells, side information, scale factors and
// the band layout of MPEG-1 at 44100 Hz built here from the band table.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "mp3/decoder_tables.h"
#include "mp3/requantise.h"
#include "mp3/static_tables.h"
#include "mp3/stereo.h"

namespace ksound {

namespace {

struct Layout {
  int32_t widths[35];
  int32_t ends[35];
};

// As Setup fills bandWidths and bandEnds for MPEG-1 44100 Hz.
Layout Mpeg1Layout() {
  const int32_t* longBounds = bandBoundaryTable[1][0];
  const int32_t* shortBounds = longBounds + kLongBoundaries;
  Layout l{};
  for (int k = 0; k < 22; ++k) {
    l.ends[k] = longBounds[k + 1];
    l.widths[k] = longBounds[k + 1] - longBounds[k];
  }
  for (int k = 0; k < 13; ++k) {
    l.ends[22 + k] = 3 * shortBounds[k + 1];
    l.widths[22 + k] = shortBounds[k + 1] - shortBounds[k];
  }
  return l;
}

std::unique_ptr<DecoderTables> Tables() {
  auto tables = std::make_unique<DecoderTables>();
  InitDecoderTables(*tables);
  BuildDecoderTables(*tables);
  return tables;
}

TEST(StageFunctionTest, RequantiseChannelScalesAndReordersOnItsOwn) {
  const auto tables = Tables();
  const Layout layout = Mpeg1Layout();
  uint8_t bandOfLine[kLongBandMapSize];
  MapLinesToLongBands(layout.widths, bandOfLine);
  std::vector<float> scratch(kGranuleLines);
  const std::vector<int32_t> factors(kScaleFactorsPerChannel, 0);

  // A long block at global_gain 210: 1 is full scale, 40 takes the cube root.
  GranuleInfo info{};
  info.global_gain = 210;
  std::vector<SpectrumCell> cells(kGranuleLines);
  cells[0].quantised = 1;
  cells[1].quantised = -2;
  cells[30].quantised = 40;
  int32_t lines = 31;
  RequantInfo result{};
  RequantiseChannel(info, factors.data(), layout.widths, bandOfLine, 8, tables->requant,
                    scratch.data(), cells.data(), lines, result);
  EXPECT_FLOAT_EQ(cells[0].value, 32768.0f);
  EXPECT_FLOAT_EQ(cells[1].value, static_cast<float>(-std::pow(2.0, 4.0 / 3.0) * 32768.0));
  EXPECT_FLOAT_EQ(cells[30].value, static_cast<float>(std::pow(40.0, 4.0 / 3.0) * 32768.0));
  EXPECT_EQ(lines, 31) << "a long block keeps its line count";
  EXPECT_EQ(result.isShort, 0);
  EXPECT_EQ(result.longBandCount, 22);
  int band = 0;
  while (layout.ends[band] <= 30) ++band;
  EXPECT_EQ(result.lastNonzeroBand, band);

  // A short block with one value, window 2 of short band 5: interleaved to
  // 3 x (start of band 5) + 3 k + 2.
  GranuleInfo shortInfo{};
  shortInfo.global_gain = 210;
  shortInfo.block_type = 2;
  shortInfo.window_switching_flag = 1;
  std::vector<SpectrumCell> shortCells(kGranuleLines);
  const int32_t bandStart = layout.ends[22 + 4];  // 3 x the window start of band 5
  const int32_t width = layout.widths[22 + 5];
  const int k = 1;
  shortCells[bandStart + 2 * width + k].quantised = 1;  // stream order: window 0, 1, 2 of the band
  int32_t shortLines = bandStart + 3 * width;
  RequantInfo shortResult{};
  RequantiseChannel(shortInfo, factors.data(), layout.widths, bandOfLine, 8, tables->requant,
                    scratch.data(), shortCells.data(), shortLines, shortResult);
  for (int i = 0; i < kGranuleLines; ++i) {
    ASSERT_EQ(shortCells[i].value, i == bandStart + 3 * k + 2 ? 32768.0f : 0.0f) << i;
  }
  EXPECT_EQ(shortResult.isShort, 1);
  EXPECT_EQ(shortResult.lastNonzeroShortBand[0], -1);
  EXPECT_EQ(shortResult.lastNonzeroShortBand[1], -1);
  EXPECT_EQ(shortResult.lastNonzeroShortBand[2], 5);
  EXPECT_EQ(shortResult.lastNonzeroBand, 5);
  EXPECT_EQ(shortLines, bandStart + 3 * width);
}

TEST(StageFunctionTest, MidSideAndIntensityWorkOnTheGivenChannels) {
  const auto tables = Tables();
  const Layout layout = Mpeg1Layout();
  std::vector<SpectrumCell> left(kGranuleLines), right(kGranuleLines);
  for (int i = 0; i < kGranuleLines; ++i) {
    left[i].value = 100.0f + i;
    right[i].value = i < 20 ? 5.0f : 0.0f;
  }
  MidSide(left.data(), right.data(), 10);
  for (int i = 0; i < kGranuleLines; ++i) {
    const float l = 100.0f + i, r = i < 20 ? 5.0f : 0.0f;
    ASSERT_EQ(left[i].value, i < 10 ? l + r : l) << i;
    ASSERT_EQ(right[i].value, i < 10 ? l - r : r) << i;
  }

  // The right channel's data ends in long band 2; above it, position 0 of
  // every band puts all of the left signal in the right channel (kL 0, kR 1).
  RequantInfo leftInfo{0, 21, 12, 22, {11, 11, 11}, 21};
  RequantInfo rightInfo{0, 2, 12, 22, {11, 11, 11}, 2};
  const std::vector<int32_t> positions(kScaleFactorsPerChannel, 0);
  const int32_t leftLines = 100;
  IntensityChannels channels{left.data(),      right.data(), &leftInfo,     &rightInfo,
                             positions.data(), leftLines,    layout.widths, layout.ends};
  const std::vector<SpectrumCell> leftBefore = left;
  const std::vector<SpectrumCell> rightBefore = right;
  IntensityMpeg1(channels, tables->mpeg1IntensityPairs[0]);
  const int32_t start = layout.ends[2];
  for (int i = 0; i < kGranuleLines; ++i) {
    if (i >= start && i < leftLines) {
      ASSERT_EQ(left[i].value, 0.0f) << i;
      ASSERT_EQ(right[i].value, leftBefore[i].value) << i;
    } else {
      ASSERT_EQ(left[i].value, leftBefore[i].value) << i;
      ASSERT_EQ(right[i].value, rightBefore[i].value) << i;
    }
  }
  EXPECT_EQ(MidSideBound(true, rightInfo, layout.ends, leftLines, 20), start);
  EXPECT_EQ(MidSideBound(false, rightInfo, layout.ends, leftLines, 20), leftLines);
}

}  // namespace

}  // namespace ksound
