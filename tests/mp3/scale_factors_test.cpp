// The scale-factor readers and the side-information functions on their own:
// bit streams composed band by band, read with a bare BitReader, the values
// and the bits taken checked against the layouts of ISO/IEC 11172-3 and
// 13818-3.
#include "mp3/scale_factors.h"

#include <gtest/gtest.h>

#include <vector>

#include "mp3/side_info.h"
#include "support/bit_writer.h"
#include "support/mp3_frame_writer.h"

namespace ksound {

namespace {

// slen1, slen2 of MPEG-1 scalefac_compress 0..15.
const int kMpeg1Slen[16][2] = {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {3, 0}, {1, 1}, {1, 2}, {1, 3},
                               {2, 1}, {2, 2}, {2, 3}, {3, 1}, {3, 2}, {3, 3}, {4, 2}, {4, 3}};

int ShortIndex(int band, int window) { return kShortScaleFactorBase + 13 * window + band; }

// A distinct value for each band (and window) that fits slen bits.
int32_t ValueOf(int index, int slen) { return slen == 0 ? 0 : (index * 7 + 3) % (1 << slen); }

// One band (long) or one band's three windows (short) as the stream has them.
struct FactorRun {
  bool shortBands;
  int first;
  int count;
  int slen;
};

// Writes the runs in order and returns the expected factors (-1 elsewhere).
std::vector<int32_t> WriteRuns(BitWriter& w, const std::vector<FactorRun>& runs) {
  std::vector<int32_t> expected(kScaleFactorsPerChannel, -1);
  for (const FactorRun& r : runs) {
    for (int b = r.first; b < r.first + r.count; ++b) {
      for (int window = 0; window < (r.shortBands ? 3 : 1); ++window) {
        const int index = r.shortBands ? ShortIndex(b, window) : b;
        expected[index] = ValueOf(index, r.slen);
        w.Put(static_cast<uint32_t>(expected[index]), r.slen);
      }
    }
  }
  return expected;
}

int BitsOf(const std::vector<FactorRun>& runs) {
  int bits = 0;
  for (const FactorRun& r : runs) bits += r.count * r.slen * (r.shortBands ? 3 : 1);
  return bits;
}

// The side information the readers look at.
GranuleInfo Block(int blockType, int mixed, int scalefacCompress) {
  GranuleInfo info{};
  info.block_type = blockType;
  info.window_switching_flag = blockType != 0;
  info.mixed_block_flag = mixed;
  info.scalefac_compress = scalefacCompress;
  return info;
}

struct Mpeg1Case {
  const char* name;
  int blockType;
  int mixed;
  int scalefacCompress;
  int granule;
  int scfsi;
};

class Mpeg1ScaleFactorTest : public ::testing::TestWithParam<Mpeg1Case> {};

TEST_P(Mpeg1ScaleFactorTest, ReadsTheLayoutOfTheBlockAndReusesScfsiGroups) {
  const Mpeg1Case& c = GetParam();
  const int s1 = kMpeg1Slen[c.scalefacCompress][0];
  const int s2 = kMpeg1Slen[c.scalefacCompress][1];
  std::vector<FactorRun> runs;
  std::vector<int32_t> firstGranule(kScaleFactorsPerChannel);
  for (int i = 0; i < kScaleFactorsPerChannel; ++i) firstGranule[i] = 100 + i;
  std::vector<bool> copied(kScaleFactorsPerChannel, false);
  if (c.blockType == 2 && c.mixed) {
    runs.push_back({false, 0, 8, s1});
    runs.push_back({true, 3, 3, s1});
    runs.push_back({true, 6, 6, s2});
  } else if (c.blockType == 2) {
    runs.push_back({true, 0, 6, s1});
    runs.push_back({true, 6, 6, s2});
  } else {
    const int groupFirst[5] = {0, 6, 11, 16, 21};
    for (int g = 0; g < 4; ++g) {
      const bool reuse = c.granule == 1 && (c.scfsi & (8 >> g));
      for (int b = groupFirst[g]; b < groupFirst[g + 1]; ++b) copied[b] = reuse;
      if (!reuse)
        runs.push_back({false, groupFirst[g], groupFirst[g + 1] - groupFirst[g], g < 2 ? s1 : s2});
    }
  }
  BitWriter w;
  std::vector<int32_t> expected = WriteRuns(w, runs);
  for (int b = 0; b < kScaleFactorsPerChannel; ++b) {
    if (copied[b]) expected[b] = firstGranule[b];
  }
  // A short block's uncoded long bands are zeroed, never left from before.
  if (c.blockType == 2) {
    for (int b = c.mixed ? 8 : 0; b < 21; ++b) expected[b] = 0;
  }
  w.Put(0x2D, 6);  // what follows: must stay unread
  const std::vector<uint8_t> bytes = w.Bytes();

  GranuleInfo info = Block(c.blockType, c.mixed, c.scalefacCompress);
  BitReader reader{};
  reader.Position(bytes.data());
  std::vector<int32_t> factors(kScaleFactorsPerChannel, -1);
  ReadMpeg1ScaleFactors(reader, info, c.granule, c.scfsi, firstGranule.data(), factors.data());
  EXPECT_EQ(reader.BitsConsumed(), BitsOf(runs));
  EXPECT_EQ(reader.ReadBits(6), 0x2Du);
  EXPECT_EQ(factors, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, Mpeg1ScaleFactorTest,
    ::testing::Values(Mpeg1Case{"long_first_granule", 0, 0, 13, 0, 15},
                      Mpeg1Case{"long_second_granule_without_scfsi", 1, 0, 10, 1, 0},
                      Mpeg1Case{"long_second_granule_groups_0_and_2_reused", 0, 0, 15, 1, 10},
                      Mpeg1Case{"long_second_granule_all_reused", 3, 0, 7, 1, 15},
                      Mpeg1Case{"slen_zero_reads_nothing", 0, 0, 0, 0, 0},
                      Mpeg1Case{"short_ignores_scfsi", 2, 0, 14, 1, 15},
                      Mpeg1Case{"mixed", 2, 1, 9, 0, 0}),
    [](const ::testing::TestParamInfo<Mpeg1Case>& info) { return info.param.name; });

struct LsfCase {
  const char* name;
  int blockType;
  int mixed;
  int scalefacCompress;
  bool intensity;
  // The layout the standard gives for it: four slen values and band counts.
  int slen[4];
  int bands[4];
  int preflag;
};

class LsfScaleFactorTest : public ::testing::TestWithParam<LsfCase> {};

TEST_P(LsfScaleFactorTest, ReadsTheGroupsOfTheLayout) {
  const LsfCase& c = GetParam();
  std::vector<FactorRun> runs;
  const bool shortBlock = c.blockType == 2;
  int band = 0;
  for (int g = 0; g < 4; ++g) {
    if (c.bands[g] == 0) continue;
    if (shortBlock && c.mixed && g == 0) {
      // The first group of a mixed block: long bands 0..5.
      runs.push_back({false, 0, 6, c.slen[0]});
      band = 3;
      continue;
    }
    runs.push_back({shortBlock, band, c.bands[g] / (shortBlock ? 3 : 1), c.slen[g]});
    band += c.bands[g] / (shortBlock ? 3 : 1);
  }
  BitWriter w;
  const std::vector<int32_t> expected = WriteRuns(w, runs);
  w.Put(0x15, 5);
  const std::vector<uint8_t> bytes = w.Bytes();

  GranuleInfo info = Block(c.blockType, c.mixed, c.scalefacCompress);
  info.preflag = 7;
  LsfIntensityInfo intensity{{-1, -1, -1}, {-1, -1, -1}, -1};
  BitReader reader{};
  reader.Position(bytes.data());
  std::vector<int32_t> factors(kScaleFactorsPerChannel, -1);
  ReadLsfScaleFactors(reader, info, c.intensity, factors.data(), intensity);
  EXPECT_EQ(reader.BitsConsumed(), BitsOf(runs));
  EXPECT_EQ(reader.ReadBits(5), 0x15u);
  EXPECT_EQ(factors, expected);
  EXPECT_EQ(info.preflag, c.preflag);
  for (int g = 0; g < 3; ++g) {
    EXPECT_EQ(intensity.bandCount[g], c.intensity ? c.bands[g] / (shortBlock ? 3 : 1) : -1) << g;
    EXPECT_EQ(intensity.slen[g], c.intensity ? c.slen[g] : -1) << g;
  }
  EXPECT_EQ(intensity.intensity_scale, c.intensity ? c.scalefacCompress % 2 : -1);
}

// Band counts as the standard's table lists them: short and mixed counts
// are of window bands x 3.
INSTANTIATE_TEST_SUITE_P(
    Layouts, LsfScaleFactorTest,
    ::testing::Values(
        // (2 x 5 + 3) x 16 + 1 x 4 + 2: slen 2, 3, 1, 2
        LsfCase{"long_below_400", 0, 0, 214, false, {2, 3, 1, 2}, {6, 5, 5, 5}, 0},
        LsfCase{"short_below_400", 2, 0, 214, false, {2, 3, 1, 2}, {9, 9, 9, 9}, 0},
        LsfCase{"mixed_below_400", 2, 1, 214, false, {2, 3, 1, 2}, {6, 9, 9, 9}, 0},
        // 400 + (3 x 5 + 1) x 4 + 2: slen 3, 1, 2
        LsfCase{"long_below_500", 0, 0, 466, false, {3, 1, 2, 0}, {6, 5, 7, 3}, 0},
        // 500 + 7: slen 2, 1 and pre-emphasis
        LsfCase{"long_from_500", 0, 0, 507, false, {2, 1, 0, 0}, {11, 10, 0, 0}, 1},
        // intensity: 2 x 100 + 1, i = 100 = 2 x 36 + 4 x 6 + 4: slen 2, 4, 4, scale 1
        LsfCase{"intensity_long", 0, 0, 201, true, {2, 4, 4, 0}, {7, 7, 7, 0}, 0},
        // i = 200 = 180 + 16 + 4: slen 1, 1, 0
        LsfCase{"intensity_short", 2, 0, 400, true, {1, 1, 0, 0}, {12, 9, 9, 6}, 0}),
    [](const ::testing::TestParamInfo<LsfCase>& info) { return info.param.name; });

// ReadMpeg1SideInfo and ReadLsfSideInfo fill the records they are given and
// nothing else; FrameLengthOf gives the standard's slot counts.
TEST(SideInfoFunctionTest, ReadsTheFrameFieldsIntoTheGivenRecords) {
  TestFrame f;
  f.mode = 1;
  f.modeExtension = 2;
  f.main_data_begin = 300;
  f.scfsi[0] = 3;
  f.scfsi[1] = 12;
  for (int g = 0; g < 2; ++g) {
    for (int ch = 0; ch < 2; ++ch) {
      f.granules[g][ch].part2_3_length = 200 + 10 * g + ch;
      f.granules[g][ch].global_gain = 150 + ch;
    }
  }
  const std::vector<uint8_t> frame = ComposeFrame(f);
  BitReader reader{};
  reader.Position(frame.data());
  reader.ReadBits(12);
  FrameFields fields{};
  int32_t scfsi[2] = {-1, -1};
  GranuleInfo granules[2][2] = {};
  EXPECT_EQ(ReadMpeg1SideInfo(reader, 5, fields, scfsi, granules), 36);
  EXPECT_EQ(fields.mode, 1);
  EXPECT_EQ(fields.modeExtension, 2);
  EXPECT_EQ(fields.msStereo, 1);
  EXPECT_EQ(fields.intensityStereo, 0);
  EXPECT_EQ(fields.channelCount, 2);
  EXPECT_EQ(fields.main_data_begin, 300);
  EXPECT_EQ(fields.bitrateIndex, 9);
  EXPECT_EQ(scfsi[0], 3);
  EXPECT_EQ(scfsi[1], 12);
  for (int g = 0; g < 2; ++g) {
    for (int ch = 0; ch < 2; ++ch) {
      EXPECT_EQ(granules[g][ch].part2_3_length, 200 + 10 * g + ch);
      // The gain offset added, 2 taken off under mid/side.
      EXPECT_EQ(granules[g][ch].global_gain, 150 + ch + 5 - 2);
    }
  }
  EXPECT_EQ(reader.BitsConsumed(), 8 * 36);  // from the sync word on
}

TEST(SideInfoFunctionTest, FrameLengthFollowsTheBitrateAndTheDecoder) {
  struct Case {
    int versionBit, bitrateIndex, sampleRateIndex;
    bool lsfDecoder, mpeg25;
    int32_t expected;  // 144000 x kbit/s / Hz (72000 for one granule), rounded down
  };
  for (const Case& c :
       {Case{1, 9, 0, false, false, 417},     // 128 kbit/s, 44100 Hz
        Case{1, 14, 1, false, false, 960},    // 320 kbit/s, 48000 Hz
        Case{0, 8, 0, true, false, 208},      // 64 kbit/s, 22050 Hz
        Case{0, 4, 0, true, true, 208},       // 32 kbit/s, 11025 Hz
        Case{1, 0, 0, false, false, 555}}) {  // free format keeps the previous length
    FrameFields fields{};
    fields.versionBit = c.versionBit;
    fields.bitrateIndex = c.bitrateIndex;
    fields.sampleRateIndex = c.sampleRateIndex;
    EXPECT_EQ(FrameLengthOf(fields, c.lsfDecoder, c.mpeg25, 555), c.expected) << c.bitrateIndex;
  }
}

}  // namespace

}  // namespace ksound
