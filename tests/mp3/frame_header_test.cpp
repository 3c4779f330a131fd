/*
 * Feeds four header bytes to ParseHeader and checks both its return value, the frame length
 * without padding, and the fields it leaves in the FrameHeader. Zero or a negative length means a
 * refused header, but the fields are filled even then. One sweep compares lengths with the formula
 * applied to bitrateTable, while the literal cases pin them to plain numbers. The remaining tests
 * check the band tables by their structure: boundaries that rise, end at the last line and meet
 * where mixed blocks change over.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "mp3/frame_header.h"
#include "mp3/static_tables.h"

namespace ksound {

namespace {

// A header and the return value expected for it. The length may be zero or negative, since
// refusals are checked through the same field, and the name becomes part of the test's name.
struct HeaderLengthCase {
  const char* name;
  uint8_t bytes[4];
  int32_t length;
};

class HeaderLengthTest : public ::testing::TestWithParam<HeaderLengthCase> {};

TEST_P(HeaderLengthTest, GivesTheFrameLengthWithoutPadding) {
  const HeaderLengthCase& c = GetParam();
  FrameHeader header{};
  EXPECT_EQ(header.ParseHeader(c.bytes), c.length);
}

INSTANTIATE_TEST_SUITE_P(
    Lengths, HeaderLengthTest,
    ::testing::Values(HeaderLengthCase{"Mpeg1Layer3At128k44100", {0xFF, 0xFB, 0x90, 0x64}, 417},
                      HeaderLengthCase{"PaddingNotCounted", {0xFF, 0xFB, 0x92, 0x64}, 417},
                      HeaderLengthCase{"Mpeg1Layer3At320k32000", {0xFF, 0xFB, 0xE8, 0x00}, 1440},
                      HeaderLengthCase{"Mpeg1Layer3At32k48000", {0xFF, 0xFB, 0x14, 0xC0}, 96},
                      HeaderLengthCase{"Mpeg25At8k8000", {0xFF, 0xE3, 0x18, 0x00}, 72},
                      HeaderLengthCase{"Mpeg2At8k16000", {0xFF, 0xF3, 0x18, 0x00}, 36},
                      HeaderLengthCase{"Mpeg2At160k24000", {0xFF, 0xF3, 0xE4, 0x00}, 480},
                      HeaderLengthCase{"Mpeg25At160k8000", {0xFF, 0xE3, 0xE8, 0x00}, 1440},
                      // 0xFFE with versionBit 1 is not defined by the standards; it is
                      // measured as MPEG-1.
                      HeaderLengthCase{"Sync0xFFEWithVersionBit1", {0xFF, 0xEB, 0x90, 0x00}, 417},
                      // Layer I: 4 x (288 x 240 / 882) with the division first.
                      HeaderLengthCase{"Mpeg1Layer1", {0xFF, 0xFF, 0x90, 0x00}, 312},
                      HeaderLengthCase{"Mpeg1Layer2", {0xFF, 0xFD, 0x90, 0x00}, 522},
                      HeaderLengthCase{"Mpeg2Layer2", {0xFF, 0xF5, 0x90, 0x00}, 522},
                      HeaderLengthCase{"FreeFormat", {0xFF, 0xFB, 0x00, 0x00}, 0},
                      HeaderLengthCase{"ForbiddenBitrate", {0xFF, 0xFB, 0xF0, 0x00}, 0},
                      HeaderLengthCase{
                          "ReservedSampleRateIsNegative", {0xFF, 0xFB, 0x9C, 0x00}, -369},
                      HeaderLengthCase{"ReservedLayer", {0xFF, 0xF9, 0x90, 0x00}, 0},
                      HeaderLengthCase{"WrongSync", {0xFF, 0xDB, 0x90, 0x00}, 0},
                      HeaderLengthCase{"ZeroBytes", {0x00, 0x00, 0x00, 0x00}, 0},
                      HeaderLengthCase{"Id3Tag", {'I', 'D', '3', 0x03}, 0}),
    [](const ::testing::TestParamInfo<HeaderLengthCase>& info) {
      // GoogleTest accepts only letters, digits and underscores here, and the names must be unique
      // within the suite.
      return std::string(info.param.name);
    });

TEST(FrameHeaderTest, FillsEveryField) {
  // 0xFB is 1111 1 01 1: the end of the sync word, version, layer, protection. 0x64 is 01 10 0 1
  // 00: mode 1, extension 2, no copy flag, original, emphasis 0.
  const uint8_t bytes[4] = {0xFF, 0xFB, 0x90, 0x64};
  FrameHeader h{};
  ASSERT_EQ(h.ParseHeader(bytes), 417);
  EXPECT_EQ(h.syncWord, 0xFFF);
  EXPECT_EQ(h.versionBit, 1);
  EXPECT_EQ(h.layerCode, 1);
  EXPECT_EQ(h.protectionBit, 1);
  EXPECT_EQ(h.bitrateIndex, 9);
  EXPECT_EQ(h.sampleRateIndex, 0);
  EXPECT_EQ(h.paddingBit, 0);
  EXPECT_EQ(h.privateBit, 0);
  EXPECT_EQ(h.mode, 1);
  EXPECT_EQ(h.modeExtension, 2);
  EXPECT_EQ(h.copyFlag, 0);
  EXPECT_EQ(h.original, 1);
  EXPECT_EQ(h.emphasis, 0);
}

TEST(FrameHeaderTest, FillsFieldsOfARefusedHeader) {
  // Free format, every other bit set where a field can hold it.
  const uint8_t bytes[4] = {0xFF, 0xE2, 0x0F, 0xFF};
  FrameHeader h{};
  // The zero return does not mean an untouched header. 0x0F still splits into bitrate 0, rate 3,
  // padding 1 and private 1.
  EXPECT_EQ(h.ParseHeader(bytes), 0);
  EXPECT_EQ(h.syncWord, 0xFFE);
  EXPECT_EQ(h.versionBit, 0);
  EXPECT_EQ(h.layerCode, 1);
  EXPECT_EQ(h.protectionBit, 0);
  EXPECT_EQ(h.bitrateIndex, 0);
  EXPECT_EQ(h.sampleRateIndex, 3);
  EXPECT_EQ(h.paddingBit, 1);
  EXPECT_EQ(h.privateBit, 1);
  EXPECT_EQ(h.mode, 3);
  EXPECT_EQ(h.modeExtension, 3);
  EXPECT_EQ(h.copyFlag, 1);
  EXPECT_EQ(h.original, 1);
  EXPECT_EQ(h.emphasis, 3);
}

// Every Layer III bitrate and rate gives the standard's frame size:
// 144000 x kbit/s / Hz for MPEG-1 (1152 samples), 72000 x kbit/s / Hz for
// MPEG-2 and MPEG 2.5 (576 samples).
TEST(FrameHeaderTest, Layer3LengthsFollowTheSamplesPerFrame) {
  // Ordered by the header's sample rate index, not by frequency, because the loop variable is
  // written into the header as that index.
  const int32_t mpeg1Rates[3] = {44100, 48000, 32000};
  const int32_t mpeg2Rates[3] = {22050, 24000, 16000};
  for (int rate = 0; rate < 3; ++rate) {
    // Indexes 0 and 15 are left out: they are free format and the forbidden bitrate, for which the
    // length is 0.
    for (int index = 1; index < 15; ++index) {
      // Bitrate in the upper four bits, rate in bits 2 and 3, padding clear. Index 9 with rate 0
      // gives 0x90.
      const uint8_t b2 = static_cast<uint8_t>(index << 4 | rate << 2);
      const uint8_t mpeg1[4] = {0xFF, 0xFB, b2, 0};
      const uint8_t mpeg2[4] = {0xFF, 0xF3, b2, 0};
      const uint8_t mpeg25[4] = {0xFF, 0xE3, b2, 0};
      FrameHeader h{};
      EXPECT_EQ(h.ParseHeader(mpeg1), 144000 * bitrateTable[2][1][index] / mpeg1Rates[rate]);
      EXPECT_EQ(h.ParseHeader(mpeg2), 72000 * bitrateTable[2][0][index] / mpeg2Rates[rate]);
      // MPEG 2.5 shares the MPEG-2 bitrates but halves the sampling rate, so a frame of the same
      // bitrate is about twice as long: at 80 kbit/s, 261 bytes become 522.
      EXPECT_EQ(h.ParseHeader(mpeg25), 72000 * bitrateTable[2][0][index] / (mpeg2Rates[rate] / 2));
    }
  }
}

TEST(StaticTablesTest, BandBoundariesRiseToTheEndOfTheSpectrum) {
  for (int version = 0; version < 3; ++version) {
    for (int rate = 0; rate < 3; ++rate) {
      // One row holds two lists end to end: the long block boundaries, then from kLongBoundaries
      // the short ones. The short list counts the lines of one window, so it ends at 576 / 3 =
      // 192.
      const int32_t* row = bandBoundaryTable[version][rate];
      EXPECT_EQ(row[0], 0);
      EXPECT_EQ(row[22], 576);
      EXPECT_EQ(row[kLongBoundaries], 0);
      EXPECT_EQ(row[kLongBoundaries + 13], 192);
      for (int k = 1; k < kLongBoundaries; ++k)
        EXPECT_LT(row[k - 1], row[k]) << version << rate << k;
      for (int k = 1; k < kShortBoundaries; ++k) {
        EXPECT_LT(row[kLongBoundaries + k - 1], row[kLongBoundaries + k]) << version << rate << k;
      }
      // Mixed blocks: the long part (8 bands MPEG-1, 6 otherwise) ends where
      // short band 3 begins.
      const int mixedLongBands = version == 1 ? 8 : 6;
      EXPECT_EQ(row[mixedLongBands], 3 * row[kLongBoundaries + 3]) << version << rate;
    }
  }
}

TEST(StaticTablesTest, LayoutRowsCoverEveryBand) {
  for (int layout = 0; layout < 6; ++layout) {
    const int32_t* longRow = bandCountTable[layout][0];
    const int32_t* shortRow = bandCountTable[layout][1];
    const int32_t* mixedRow = bandCountTable[layout][2];
    // The sums count the bands that carry scale factors, one fewer than the bands between the
    // boundaries, since the top band has none.
    EXPECT_EQ(longRow[0] + longRow[1] + longRow[2] + longRow[3], 21) << layout;
    EXPECT_EQ(shortRow[0] + shortRow[1] + shortRow[2] + shortRow[3], 12) << layout;
    EXPECT_EQ(mixedRow[0], 6) << layout;
    // Nine short bands remain for a mixed block because its long part takes the place of short
    // bands 0 to 2: 12 - 3 = 9.
    EXPECT_EQ(mixedRow[1] + mixedRow[2] + mixedRow[3], 9) << layout;
  }
}

}  // namespace

}  // namespace ksound
