// Edge cases of requantisation, mid/side, intensity, the line-count
// bookkeeping and antialias counts, and the channel-stage details of the
// filter bank and the synthesis that the transform tests do not reach,
// driven on a decoder object set up for a real stream.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "mp3/dsp_kernels.h"
#include "mp3/frame_header.h"
#include "mp3/kl3_audio_decoder.h"

namespace ksound {

namespace {

const double kPi = 4.0 * std::atan(1.0);

// MPEG-1 44100 Hz joint stereo, 128 kbit/s (FF FB 90 44), or any other
// header given by its four bytes.
std::unique_ptr<KL3AudioDecoder> SetUpDecoder(uint8_t b1 = 0xFB, uint8_t b2 = 0x90,
                                              uint8_t b3 = 0x44) {
  auto d = std::make_unique<KL3AudioDecoder>();
  const uint8_t bytes[4] = {0xFF, b1, b2, b3};
  FrameHeader header{};
  const int32_t length = header.ParseHeader(bytes);
  EXPECT_EQ(d->Setup(header, length), 1);
  d->versionBit = header.versionBit;
  d->mode = header.mode;
  d->channelCount = header.mode == 3 ? 1 : 2;
  return d;
}

std::unique_ptr<KL3AudioDecoder> SetUpLsfDecoder() {
  return SetUpDecoder(0xF3, 0x90, 0x44);
}  // 22050 Hz

void ClearChannel(KL3AudioDecoder& d, int slot, int ch) {
  std::memset(d.spectrum[ch][slot], 0, sizeof d.spectrum[ch][slot]);
  std::memset(d.scaleFactors[slot][ch], 0, sizeof d.scaleFactors[slot][ch]);
  d.granuleInfo[slot][ch] = GranuleInfo{};
  d.nonzeroLines[slot][ch] = 0;
}

void FillValues(KL3AudioDecoder& d, int slot, int ch, float value) {
  for (SpectrumCell& cell : d.spectrum[ch][slot]) cell.value = value;
}

// A stereo granule whose left channel holds 100.0 and right channel 5.0 on
// every line, the rest of both channels cleared: what the stereo stages
// change shows at once.
std::unique_ptr<KL3AudioDecoder> StereoPairDecoder() {
  auto d = SetUpDecoder();
  ClearChannel(*d, 0, 0);
  ClearChannel(*d, 0, 1);
  FillValues(*d, 0, 0, 100.0f);
  FillValues(*d, 0, 1, 5.0f);
  return d;
}

double Pow43(int v) { return std::cbrt(std::fabs(static_cast<double>(v))) * v; }

TEST(RequantiseTest, LongBlockGainsScaleFactorsAndTheCubeRootPath) {
  auto d = SetUpDecoder();
  ClearChannel(*d, 0, 0);
  GranuleInfo& info = d->granuleInfo[0][0];
  info.global_gain = 210;  // 2^0 x 2^15
  SpectrumCell* cells = d->spectrum[0][0];
  cells[0].quantised = 1;
  cells[1].quantised = -2;
  cells[2].quantised = 40;  // beyond the 64-entry table: the cube root
  cells[3].quantised = -31;
  cells[4].quantised = 1;  // band 1, scale factor 2: 2^(-0.5 x 2)
  d->scaleFactors[0][0][1] = 2;
  d->nonzeroLines[0][0] = 5;
  d->Requantise(0, 0);
  EXPECT_FLOAT_EQ(cells[0].value, 32768.0f);
  EXPECT_FLOAT_EQ(cells[1].value, static_cast<float>(-std::pow(2.0, 4.0 / 3.0) * 32768.0));
  EXPECT_FLOAT_EQ(cells[2].value, static_cast<float>(Pow43(40) * 32768.0));
  EXPECT_FLOAT_EQ(cells[3].value, static_cast<float>(Pow43(-31) * 32768.0));
  EXPECT_FLOAT_EQ(cells[4].value, 16384.0f);
  const RequantInfo& r = d->requantInfo[0][0];
  EXPECT_EQ(r.isShort, 0);
  EXPECT_EQ(r.lastNonzeroBand, 1);
  EXPECT_EQ(r.firstShortBand, 12);
  EXPECT_EQ(r.longBandCount, 22);
  EXPECT_EQ(d->nonzeroLines[0][0], 5);
}

// Every magnitude a Huffman pair can code beyond the 64-entry table, both
// signs, in every kernel set the processor runs: each float exactly the cube
// root path's, v * |v|^(1/3) x 2^15 in double rounded once.
TEST(RequantiseTest, EveryLargeValueMatchesTheCubeRootExactly) {
  // Alternating signs, with a small value now and then so that groups of
  // eight mix table and large values.
  std::vector<int32_t> values;
  for (int32_t m = 32; m <= 8206; ++m) {
    values.push_back(m % 2 ? -m : m);
    values.push_back(m % 2 ? m : -m);
    if (m % 5 == 0) values.push_back(-5);
  }
  for (const DspPath path : {DspPath::kPortable, DspPath::kAvx2}) {
    if (!DspPathSupported(path)) continue;
    auto d = SetUpDecoder();
    d->dsp = &DspKernelsFor(path);
    for (size_t start = 0; start < values.size(); start += 576) {
      ClearChannel(*d, 0, 0);
      d->granuleInfo[0][0].global_gain = 210;  // 2^15
      SpectrumCell* cells = d->spectrum[0][0];
      const size_t count = std::min<size_t>(576, values.size() - start);
      for (size_t i = 0; i < count; ++i) cells[i].quantised = values[start + i];
      d->nonzeroLines[0][0] = 576;
      d->Requantise(0, 0);
      for (size_t i = 0; i < count; ++i) {
        const float expected = static_cast<float>(Pow43(values[start + i]) * 32768.0);
        uint32_t got = 0, want = 0;
        std::memcpy(&got, &cells[i].value, 4);
        std::memcpy(&want, &expected, 4);
        ASSERT_EQ(got, want) << DspPathName(path) << ": value " << values[start + i];
      }
    }
  }
}

TEST(RequantiseTest, PreEmphasisAndScaleFactorScale) {
  auto d = SetUpDecoder();
  ClearChannel(*d, 0, 0);
  GranuleInfo& info = d->granuleInfo[0][0];
  info.global_gain = 210;
  info.preflag = 1;
  info.scalefac_scale = 1;
  // Band 17 (lines 196..237 at 44100 Hz) has pre-emphasis 3, scale factor 1:
  // 2^(-0.5 x 2 x (3 + 1)) = 1/16.
  d->scaleFactors[0][0][17] = 1;
  d->spectrum[0][0][200].quantised = 1;
  d->spectrum[0][0][0].quantised = 1;  // band 0: no pre-emphasis
  d->nonzeroLines[0][0] = 238;
  d->Requantise(0, 0);
  EXPECT_FLOAT_EQ(d->spectrum[0][0][200].value, 2048.0f);
  EXPECT_FLOAT_EQ(d->spectrum[0][0][0].value, 32768.0f);
  EXPECT_EQ(d->requantInfo[0][0].lastNonzeroBand, 17);
}

TEST(RequantiseTest, MidSideGainAndNormalisation) {
  auto d = SetUpDecoder();
  for (int ch = 0; ch < 2; ++ch) {
    ClearChannel(*d, 0, ch);
    d->granuleInfo[0][ch].global_gain = 208;  // 210 read, - 2 under mid/side
    d->nonzeroLines[0][ch] = 4;
  }
  d->spectrum[0][0][0].quantised = 1;
  d->Requantise(0, 0);
  d->Requantise(0, 1);
  const float half = static_cast<float>(32768.0 / std::sqrt(2.0));
  EXPECT_FLOAT_EQ(d->spectrum[0][0][0].value, half);
  d->ApplyMidSide(0, 4);
  EXPECT_FLOAT_EQ(d->spectrum[0][0][0].value, half);
  EXPECT_FLOAT_EQ(d->spectrum[1][0][0].value, half);
}

TEST(RequantiseTest, TheBandThatReachesTheDataEndIsConvertedWhole) {
  auto d = SetUpDecoder();
  ClearChannel(*d, 0, 0);
  d->granuleInfo[0][0].global_gain = 210;
  SpectrumCell* cells = d->spectrum[0][0];
  cells[31].quantised = 1;  // band 7 is lines 30..35
  cells[35].quantised = 5;  // past the data end, inside band 7
  cells[36].quantised = 7;  // band 8: never visited, stays an integer
  d->nonzeroLines[0][0] = 32;
  d->Requantise(0, 0);
  EXPECT_FLOAT_EQ(cells[31].value, 32768.0f);
  EXPECT_FLOAT_EQ(cells[35].value, static_cast<float>(Pow43(5) * 32768.0));
  EXPECT_EQ(cells[36].quantised, 7);
  EXPECT_EQ(d->nonzeroLines[0][0], 32);
  EXPECT_EQ(d->requantInfo[0][0].lastNonzeroBand, 7);
}

TEST(RequantiseTest, ShortBlockReordersWindowsAndRaisesTheLineCount) {
  auto d = SetUpDecoder();
  ClearChannel(*d, 0, 0);
  GranuleInfo& info = d->granuleInfo[0][0];
  info.global_gain = 210;
  info.window_switching_flag = 1;
  info.block_type = 2;
  info.subblock_gain[2] = 1;  // window 2: 2^-2
  // Short band 5 at 44100 Hz: 8 lines per window from line 66; window 2's
  // value k = 3 arrives at 66 + 2 x 8 + 3 and belongs at 66 + 3 x 3 + 2.
  d->spectrum[0][0][66 + 16 + 3].quantised = 1;
  d->nonzeroLines[0][0] = 84;
  d->Requantise(0, 0);
  for (int i = 0; i < 90; ++i) {
    ASSERT_FLOAT_EQ(d->spectrum[0][0][i].value, i == 77 ? 8192.0f : 0.0f) << i;
  }
  const RequantInfo& r = d->requantInfo[0][0];
  EXPECT_EQ(r.isShort, 1);
  EXPECT_EQ(r.firstShortBand, 0);
  EXPECT_EQ(r.longBandCount, 0);
  EXPECT_EQ(r.lastNonzeroShortBand[0], -1);  // empty windows: the band below the first
  EXPECT_EQ(r.lastNonzeroShortBand[1], -1);
  EXPECT_EQ(r.lastNonzeroShortBand[2], 5);
  EXPECT_EQ(r.lastNonzeroBand, 5);
  EXPECT_EQ(d->nonzeroLines[0][0], 90);  // the end of band 5
}

TEST(RequantiseTest, MixedBlockKeepsItsLongPartInPlace) {
  auto d = SetUpDecoder();
  ClearChannel(*d, 0, 0);
  GranuleInfo& info = d->granuleInfo[0][0];
  info.global_gain = 210;
  info.window_switching_flag = 1;
  info.block_type = 2;
  info.mixed_block_flag = 1;
  SpectrumCell* cells = d->spectrum[0][0];
  for (int i = 0; i < 36; ++i) cells[i].quantised = i % 3 - 1;
  // Short band 3 (4 lines per window) starts at line 36: window 1's value
  // k = 2 arrives at 36 + 4 + 2 and belongs at 36 + 3 x 2 + 1.
  cells[42].quantised = 2;
  d->nonzeroLines[0][0] = 48;
  d->Requantise(0, 0);
  for (int i = 0; i < 36; ++i) {
    ASSERT_FLOAT_EQ(cells[i].value, static_cast<float>((i % 3 - 1) * 32768.0)) << i;
  }
  for (int i = 36; i < 48; ++i) {
    ASSERT_FLOAT_EQ(cells[i].value, i == 43 ? static_cast<float>(Pow43(2) * 32768.0) : 0.0f) << i;
  }
  const RequantInfo& r = d->requantInfo[0][0];
  EXPECT_EQ(r.firstShortBand, 3);
  EXPECT_EQ(r.longBandCount, 8);
  EXPECT_EQ(r.lastNonzeroShortBand[1], 3);
  EXPECT_EQ(d->nonzeroLines[0][0], 48);
}

// "No non-zero value" is recorded as the band below the part's first band,
// never as "data in the first band", so that intensity can start at the first.
TEST(RequantiseTest, AnEmptyChannelRecordsTheBandBelowItsFirst) {
  auto d = SetUpDecoder();
  struct Case {
    int blockType;
    int mixed;
    int lastNonzeroBand;
    int lastNonzeroShortBand;
    int lastNonzeroLongBand;
  };
  for (const Case c : {Case{0, 0, -1, -1, -1}, Case{2, 0, -1, -1, -1}, Case{2, 1, 2, 2, -1}}) {
    SCOPED_TRACE(c.blockType * 10 + c.mixed);
    ClearChannel(*d, 0, 1);
    d->granuleInfo[0][1].block_type = c.blockType;
    d->granuleInfo[0][1].mixed_block_flag = c.mixed;
    d->granuleInfo[0][1].global_gain = 150;
    d->Requantise(0, 1);
    const RequantInfo& r = d->requantInfo[0][1];
    EXPECT_EQ(r.lastNonzeroBand, c.lastNonzeroBand);
    EXPECT_EQ(r.lastNonzeroLongBand, c.lastNonzeroLongBand);
    if (c.blockType == 2) {
      for (int w = 0; w < 3; ++w) EXPECT_EQ(r.lastNonzeroShortBand[w], c.lastNonzeroShortBand) << w;
    }
    for (const SpectrumCell& cell : d->spectrum[1][0]) ASSERT_EQ(cell.quantised, 0);
  }
  // Data in band 0 only is told apart from none.
  ClearChannel(*d, 0, 1);
  d->spectrum[1][0][2].quantised = 1;
  d->nonzeroLines[0][1] = 4;
  d->Requantise(0, 1);
  EXPECT_EQ(d->requantInfo[0][1].lastNonzeroBand, 0);
}

// With intensity on, mid/side stops at the end of the right channel's last
// non-zero band: an empty right channel gets no mid/side at all and is
// intensity coded from band 0.
TEST(StereoTest, AnEmptyRightChannelIsIntensityCodedFromBandZero) {
  auto d = SetUpDecoder();
  for (int ch = 0; ch < 2; ++ch) {
    ClearChannel(*d, 0, ch);
    d->granuleInfo[0][ch].global_gain = 208;
    d->nonzeroLines[0][ch] = ch == 0 ? 576 : 0;
  }
  for (int i = 0; i < kGranuleLines; ++i) d->spectrum[0][0][i].quantised = 1;
  d->Requantise(0, 0);
  d->Requantise(0, 1);
  d->modeExtension = 3;
  d->msStereo = 1;
  d->intensityStereo = 1;
  d->ProcessStereo(0);
  // Bands 0..20 at position 0 under mid/side, (0, sqrt 2), and band 21 with
  // band 20's position.
  for (int i = 0; i < 576; ++i) {
    ASSERT_FLOAT_EQ(d->spectrum[0][0][i].value, 0.0f) << i;
    ASSERT_NEAR(d->spectrum[1][0][i].value, 32768.0, 0.01) << i;
  }
  EXPECT_EQ(d->nonzeroLines[0][0], 576);
  EXPECT_EQ(d->nonzeroLines[0][1], 576);
}

struct IntensityExpectation {
  int band;
  int position;
  double kL, kR;
};

// MPEG-1 intensity positions: kL = sin/(sin + cos), kR = cos/(sin + cos) of
// p x pi/12; 7 means "not intensity coded" and leaves the left value (and the
// right at 0, or equal to the left under mid/side). Positions above 7, which
// a 4-bit scale factor can carry, are treated as 7.
TEST(StereoTest, Mpeg1IntensityPositions) {
  for (int ms = 0; ms < 2; ++ms) {
    SCOPED_TRACE(ms);
    auto d = StereoPairDecoder();
    d->nonzeroLines[0][0] = 576;
    RequantInfo& right = d->requantInfo[0][1];
    right = RequantInfo{0, 10, 12, 22, {11, 11, 11}, 10};
    const double g = ms ? std::sqrt(2.0) : 1.0;
    auto pair = [&](int p) {
      const double s = std::sin(p * kPi / 12), c = std::cos(p * kPi / 12);
      return std::make_pair(s / (s + c) * g, c / (s + c) * g);
    };
    const IntensityExpectation cases[] = {
        {11, 0, pair(0).first, pair(0).second},
        {12, 3, pair(3).first, pair(3).second},
        {13, 7, 1.0, ms ? 1.0 : 0.0},
        {14, 12, 1.0, ms ? 1.0 : 0.0},
        {15, 15, 1.0, ms ? 1.0 : 0.0},
        {16, 6, pair(6).first, pair(6).second},
        {20, 2, pair(2).first, pair(2).second},
        {21, 0, pair(2).first, pair(2).second},  // no scale factor: band 20's position
    };
    for (const IntensityExpectation& e : cases) d->scaleFactors[0][1][e.band] = e.position;
    d->msStereo = ms;
    d->ApplyIntensityMpeg1(0);
    for (int i = 0; i < 62; ++i) {  // bands 0..10: the right channel's own data
      ASSERT_FLOAT_EQ(d->spectrum[0][0][i].value, 100.0f) << i;
      ASSERT_FLOAT_EQ(d->spectrum[1][0][i].value, 5.0f) << i;
    }
    for (const IntensityExpectation& e : cases) {
      const int first = d->bandEnds[e.band - 1], end = d->bandEnds[e.band];
      for (int i = first; i < end; ++i) {
        ASSERT_NEAR(d->spectrum[0][0][i].value, 100.0 * e.kL, 1e-3)
            << "band " << e.band << " line " << i;
        ASSERT_NEAR(d->spectrum[1][0][i].value, 100.0 * e.kR, 1e-3)
            << "band " << e.band << " line " << i;
      }
    }
  }
}

TEST(StereoTest, Mpeg1IntensityStopsAtTheLeftChannelsData) {
  auto d = StereoPairDecoder();
  d->requantInfo[0][1] = RequantInfo{0, 10, 12, 22, {11, 11, 11}, 10};
  d->nonzeroLines[0][0] = 62 + 5;  // five lines above the start (band 11 begins at 62)
  d->msStereo = 0;
  d->ApplyIntensityMpeg1(0);  // positions 0: (0, 1)
  for (int i = 62; i < 67; ++i) ASSERT_FLOAT_EQ(d->spectrum[1][0][i].value, 100.0f) << i;
  for (int i = 67; i < 576; ++i) ASSERT_FLOAT_EQ(d->spectrum[1][0][i].value, 5.0f) << i;
}

// Each window of a short block starts above its own last non-zero band and
// takes the pair of its own scale factor.
TEST(StereoTest, Mpeg1IntensityShortBlockWindowsStartSeparately) {
  auto d = StereoPairDecoder();
  d->nonzeroLines[0][0] = 576;
  d->requantInfo[0][1] = RequantInfo{1, 4, 0, 0, {4, 2, -1}, -1};  // window 2 empty
  const int positions[3] = {0, 7, 3};
  for (int s = 0; s < 12; ++s) {
    for (int w = 0; w < 3; ++w)
      d->scaleFactors[0][1][kShortScaleFactorBase + 13 * w + s] = positions[w];
  }
  d->msStereo = 0;
  d->ApplyIntensityMpeg1(0);
  // 44100 Hz interleaved short bands: band 3 starts at 36, band 5 at 66;
  // band 12 (408..575) takes band 11's position.
  const int start[3] = {66, 36, 0};
  const float lefts[3] = {0.0f, 100.0f, 50.0f};  // positions 0, 7, 3
  const float rights[3] = {100.0f, 0.0f, 50.0f};
  for (int i = 0; i < 576; ++i) {
    const int w = i % 3;
    const bool intensity = i >= start[w];
    ASSERT_NEAR(d->spectrum[0][0][i].value, intensity ? lefts[w] : 100.0f, 1e-3) << i;
    ASSERT_NEAR(d->spectrum[1][0][i].value, intensity ? rights[w] : 5.0f, 1e-3) << i;
  }
}

// MPEG-2: the highest position of each band's field length means "not
// intensity coded"; other positions scale one side by powers of
// io = 2^(-(intensity_scale + 1) / 4).
TEST(StereoTest, LsfIntensityLongBlock) {
  auto d = SetUpLsfDecoder();
  ClearChannel(*d, 0, 0);
  ClearChannel(*d, 0, 1);
  FillValues(*d, 0, 0, 100.0f);
  FillValues(*d, 0, 1, 5.0f);
  d->nonzeroLines[0][0] = 576;
  d->requantInfo[0][1] = RequantInfo{0, 3, 12, 22, {11, 11, 11}, 3};
  d->lsfIntensityInfo = LsfIntensityInfo{{6, 5, 5}, {2, 1, 0}, 0};
  int32_t* sf = d->scaleFactors[0][1];
  sf[4] = 1;  // slen 2, odd position: (io, 1)
  sf[5] = 2;  // even position: (1, io)
  sf[6] = 0;  // slen 1, position 0: (1, 1)
  sf[7] = 1;  // slen 1, its last position: (1, 0)
  d->msStereo = 0;
  d->ApplyIntensityLsf(0);
  const double io = std::pow(2.0, -0.25);
  struct Band {
    int band;
    double kL, kR;
  };
  // 22050 Hz long bands: 4 is lines 24..29, 5 30..35, 6 36..43, 7 44..53,
  // 11 (slen 0) 96..115, 16 (after the groups) 238..283.
  for (const Band b : {Band{4, io, 1}, Band{5, 1, io}, Band{6, 1, 1}, Band{7, 1, 0}, Band{11, 1, 0},
                       Band{16, 1, 0}}) {
    for (int i = d->bandEnds[b.band - 1]; i < d->bandEnds[b.band]; ++i) {
      ASSERT_NEAR(d->spectrum[0][0][i].value, 100.0 * b.kL, 1e-3) << b.band << " " << i;
      ASSERT_NEAR(d->spectrum[1][0][i].value, 100.0 * b.kR, 1e-3) << b.band << " " << i;
    }
  }
  for (int i = 0; i < 24; ++i) ASSERT_FLOAT_EQ(d->spectrum[1][0][i].value, 5.0f) << i;
  for (int i = 522; i < 576; ++i)
    ASSERT_FLOAT_EQ(d->spectrum[1][0][i].value, 5.0f) << i;  // band 21
}

// Short blocks: each window from its own right band + 1 up to the left
// channel's last band of that window, with no budget.
TEST(StereoTest, LsfIntensityShortBlockWindowsRunSeparately) {
  auto d = SetUpLsfDecoder();
  ClearChannel(*d, 0, 0);
  ClearChannel(*d, 0, 1);
  FillValues(*d, 0, 0, 100.0f);
  FillValues(*d, 0, 1, 5.0f);
  d->nonzeroLines[0][0] = 0;  // not consulted for short blocks
  d->requantInfo[0][1] = RequantInfo{1, 4, 0, 0, {2, 3, 4}, -1};
  d->requantInfo[0][0] = RequantInfo{1, 5, 0, 0, {5, 5, 5}, -1};
  d->lsfIntensityInfo = LsfIntensityInfo{{4, 4, 4}, {1, 1, 1}, 1};  // position 0 of slen 1: (1, 1)
  d->msStereo = 0;
  d->ApplyIntensityLsf(0);
  // 22050 Hz short band ends (interleaved lines): band 2 36, 3 54, 4 72, 5 96.
  const int start[3] = {36, 54, 72};
  for (int i = 0; i < 576; ++i) {
    const int w = i % 3;
    const bool processed = i >= start[w] && i < 96;
    ASSERT_FLOAT_EQ(d->spectrum[1][0][i].value, processed ? 100.0f : 5.0f) << i;
    ASSERT_FLOAT_EQ(d->spectrum[0][0][i].value, 100.0f) << i;
  }
}

TEST(StereoTest, JointStereoEvensOutTheLineCounts) {
  for (int extension : {0, 1, 2, 3}) {
    SCOPED_TRACE(extension);
    auto d = SetUpDecoder();
    ClearChannel(*d, 0, 0);
    ClearChannel(*d, 0, 1);
    d->requantInfo[0][1] = RequantInfo{0, 21, 12, 22, {11, 11, 11}, 21};  // no intensity band
    d->nonzeroLines[0][0] = 100;
    d->nonzeroLines[0][1] = 300;
    d->modeExtension = extension;
    d->msStereo = extension >> 1;
    d->intensityStereo = extension & 1;
    d->ProcessStereo(0);
    EXPECT_EQ(d->nonzeroLines[0][0], extension ? 300 : 100);
    EXPECT_EQ(d->nonzeroLines[0][1], 300);
  }
}

struct AntialiasCase {
  const char* name;
  int blockType;
  int mixed;
  int lines;
  int boundaries;  // expected butterflied boundaries
  int linesAfter;
};

class AntialiasCountTest : public ::testing::TestWithParam<AntialiasCase> {};

TEST_P(AntialiasCountTest, ButterfliesTheBoundariesItShould) {
  const AntialiasCase& c = GetParam();
  auto d = SetUpDecoder();
  ClearChannel(*d, 0, 0);
  GranuleInfo& info = d->granuleInfo[0][0];
  info.block_type = c.blockType;
  info.mixed_block_flag = c.mixed;
  info.window_switching_flag = c.blockType != 0;
  RequantInfo& r = d->requantInfo[0][0];
  r.longBandCount = c.blockType != 2 ? 22 : (c.mixed ? 8 : 0);
  for (int i = 0; i < kGranuleLines; ++i) d->spectrum[0][0][i].value = 1.0f + static_cast<float>(i);
  d->nonzeroLines[0][0] = c.lines;
  d->AntialiasChannel(0, 0);
  EXPECT_EQ(d->nonzeroLines[0][0], c.linesAfter);
  for (int j = 1; j < 32; ++j) {
    const bool touched = j <= c.boundaries;
    for (int i = 0; i < 8; ++i) {
      ASSERT_EQ(d->spectrum[0][0][18 * j - 1 - i].value != 18.0f * j - i, touched)
          << "boundary " << j << " " << i;
      ASSERT_EQ(d->spectrum[0][0][18 * j + i].value != 18.0f * j + i + 1.0f, touched)
          << "boundary " << j << " " << i;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Counts, AntialiasCountTest,
    ::testing::Values(
        AntialiasCase{"long_100", 0, 0, 100, 5, 100}, AntialiasCase{"long_0", 0, 0, 0, 0, 8},
        AntialiasCase{"long_11", 0, 0, 11, 1, 26}, AntialiasCase{"long_576", 0, 0, 576, 31, 576},
        AntialiasCase{"mixed", 2, 1, 300, 1, 300}, AntialiasCase{"mixed_empty", 2, 1, 0, 1, 26},
        AntialiasCase{"short", 2, 0, 300, 0, 300}, AntialiasCase{"start", 1, 0, 200, 11, 206},
        // A stop block with the mixed flag is a long block.
        AntialiasCase{"stop_with_mixed_flag", 3, 1, 200, 11, 206}),
    [](const ::testing::TestParamInfo<AntialiasCase>& info) { return info.param.name; });

// After antialiasing the line count can reach 566; the back end caps it at
// bigValueLineLimit (558 in MPEG-1): 31 sub-bands are transformed and
// sub-band 31 of the output stays 0.
TEST(ChannelStageTest, LineCountsAboveTheLimitAreCapped) {
  auto d = SetUpDecoder();
  ClearChannel(*d, 0, 0);
  ClearChannel(*d, 1, 0);
  FillValues(*d, 0, 0, 1000.0f);
  d->nonzeroLines[0][0] = 566;
  std::vector<int16_t> pcm(2 * 576, 0);
  d->TransformChannel(pcm.data(), 0, 0, 0);
  EXPECT_EQ(d->nonzeroLines[0][0], 558);
  for (int t = 0; t < 18; ++t) ASSERT_EQ(d->hybridOutput[32 * t + 31], 0.0f) << t;
  bool anyNonzero = false;
  for (int t = 0; t < 18; ++t) anyNonzero |= d->hybridOutput[32 * t + 30] != 0.0f;
  EXPECT_TRUE(anyNonzero);
}

// The first-channel stage of a single-channel stream transforms channel 0
// only, even for a two-channel frame, and writes one channel of PCM.
TEST(ChannelStageTest, FirstChannelStageIgnoresTheSecondChannel) {
  auto d = SetUpDecoder(0xFB, 0x90, 0xC4);  // single channel
  ASSERT_TRUE(d->ChannelStage == &KL3AudioDecoder::FirstChannelStage);
  d->channelCount = 2;  // a stereo frame in the mono stream
  for (int ch = 0; ch < 2; ++ch) {
    ClearChannel(*d, 0, ch);
    ClearChannel(*d, 1, ch);
    FillValues(*d, 0, ch, 500.0f);
    d->nonzeroLines[0][ch] = 576;
  }
  std::vector<int16_t> pcm(2 * 576, 0x5555);
  (d.get()->*(d->ChannelStage))(pcm.data(), 0);
  EXPECT_EQ(d->nonzeroLines[0][0], 558);
  EXPECT_EQ(d->nonzeroLines[0][1], 576);
  for (const SpectrumCell& cell : d->spectrum[1][0]) ASSERT_EQ(cell.value, 500.0f);
  for (int i = 576; i < 1152; ++i) ASSERT_EQ(pcm[i], 0x5555) << i;
  EXPECT_EQ(d->synthesis.ringPosition[0], 448);
}

// The one-channel output stage always uses ring 0 and position 0, whatever
// channel index it is given; each 18-slot granule moves the position back by
// 18 x 32 modulo 512, to 448.
TEST(ChannelStageTest, OneChannelOutputStageUsesRingZeroForAnyIndex) {
  auto d = SetUpDecoder(0xFB, 0x90, 0xC4);
  std::vector<float> hybrid(kGranuleLines);
  for (int i = 0; i < kGranuleLines; ++i) hybrid[i] = static_cast<float>((i * 37) % 101) - 50.0f;
  std::vector<int16_t> pcm(576, 0);
  d->OneChannelOutputStage(hybrid.data(), pcm.data(), 1);
  EXPECT_EQ(d->synthesis.ringPosition[0], 448);
  EXPECT_EQ(d->synthesis.ringPosition[1], 0);
  for (float v : d->synthesis.synthesisRing[1]) ASSERT_EQ(v, 0.0f);
  bool ringWritten = false;
  for (float v : d->synthesis.synthesisRing[0]) ringWritten |= v != 0.0f;
  EXPECT_TRUE(ringWritten);
}

}  // namespace

}  // namespace ksound
