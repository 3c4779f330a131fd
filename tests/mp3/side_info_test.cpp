/*
 * Checks that the MPEG-1 and LSF side information parsers read each field from its place, and that
 * the main data starts where they stop. A test describes a frame in a TestFrame, ComposeFrame
 * turns it into bytes, and the ParseSideInfo helper runs one parser on a decoder whose fields are
 * then compared with what was written. Several tests plant old values first, to tell fields that
 * are reset from fields that are left alone. The offset test goes through Setup and DecodeFrame
 * instead, because the reservoir is filled there.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "mp3/kl3_audio_decoder.h"
#include "support/mp3_frame_writer.h"

namespace ksound {

namespace {

// Distinct values in every field, so a field read from the wrong place shows.
GranuleInfo LongGranule(int seed, bool lsf) {
  // The moduli keep the values inside their bit fields: table_select stays at or below 30 in 5
  // bits, region0_count at or below 14 in 4 and region1_count at or below 6 in 3. LSF has a 9-bit
  // scalefac_compress, so 300 fits, but no preflag bit, so that stays 0. scalefac_scale is the
  // opposite of count1table_select, which exposes a swap of the two neighbouring bits.
  GranuleInfo g{};
  g.part2_3_length = 100 + seed;
  g.big_values = 20 + seed;
  g.global_gain = 150 + seed;
  g.scalefac_compress = lsf ? 300 + seed : 5 + seed % 10;
  g.table_select[0] = 1 + seed % 30;
  g.table_select[1] = 2 + seed % 29;
  g.table_select[2] = 3 + seed % 28;
  g.region0_count = 1 + seed % 14;
  g.region1_count = seed % 7;
  g.preflag = lsf ? 0 : seed % 2;
  g.scalefac_scale = (seed + 1) % 2;
  g.count1table_select = seed % 2;
  return g;
}

// The third table and the region counts from LongGranule stay set, although a window-switched
// granule does not carry them; ExpectGranule leaves them out for that reason. Subblock gains wrap
// at 8 to fit 3 bits, so seed 6 gives 6, 7 and 0.
GranuleInfo SwitchedGranule(int seed, int blockType, bool lsf) {
  GranuleInfo g = LongGranule(seed, lsf);
  g.window_switching_flag = 1;
  g.block_type = blockType;
  g.mixed_block_flag = seed % 2;
  for (int w = 0; w < 3; ++w) g.subblock_gain[w] = (seed + w) % 8;
  return g;
}

// Positions the reader after the sync word, as DecodeFrame does.
int32_t ParseSideInfo(KL3AudioDecoder& d, const std::vector<uint8_t>& frame, bool lsf, int slot) {
  // Both parsers expect the 12 sync bits to be consumed already, so calling them straight after
  // Position would shift every field. The slot matters only to the LSF parser.
  d.bitReader.Position(frame.data());
  EXPECT_EQ(d.bitReader.ReadBits(12), frame[1] >= 0xF0 ? 0xFFFu : 0xFFEu);
  return lsf ? d.ParseSideInfoLsf(slot) : d.ParseSideInfoMpeg1();
}

// Only fields the bitstream carries for this kind of granule are compared. Region counts of
// switched granules are set by the parser, so the tests check them separately. The gain adjustment
// is 0 for frames without mid/side stereo.
void ExpectGranule(const GranuleInfo& read, const GranuleInfo& written, int gainAdjust,
                   const char* where) {
  SCOPED_TRACE(where);
  EXPECT_EQ(read.part2_3_length, written.part2_3_length);
  EXPECT_EQ(read.big_values, written.big_values);
  EXPECT_EQ(read.global_gain, written.global_gain + gainAdjust);
  EXPECT_EQ(read.scalefac_compress, written.scalefac_compress);
  EXPECT_EQ(read.window_switching_flag, written.window_switching_flag);
  EXPECT_EQ(read.block_type, written.block_type);
  EXPECT_EQ(read.mixed_block_flag, written.mixed_block_flag);
  EXPECT_EQ(read.table_select[0], written.table_select[0]);
  EXPECT_EQ(read.table_select[1], written.table_select[1]);
  if (!written.window_switching_flag) {
    EXPECT_EQ(read.table_select[2], written.table_select[2]);
    EXPECT_EQ(read.region0_count, written.region0_count);
    EXPECT_EQ(read.region1_count, written.region1_count);
  } else {
    for (int w = 0; w < 3; ++w) EXPECT_EQ(read.subblock_gain[w], written.subblock_gain[w]);
  }
  EXPECT_EQ(read.preflag, written.preflag);
  EXPECT_EQ(read.scalefac_scale, written.scalefac_scale);
  EXPECT_EQ(read.count1table_select, written.count1table_select);
}

TEST(SideInfoTest, Mpeg1ReadsBothGranulesOfBothChannels) {
  TestFrame f;
  f.mode = 0;
  f.main_data_begin = 300;
  // 5 and 10 are 0101 and 1010, so swapped channels or a shift by one bit show up.
  f.scfsi[0] = 5;
  f.scfsi[1] = 10;
  f.granules[0][0] = LongGranule(1, false);
  f.granules[0][1] = SwitchedGranule(2, 2, false);
  f.granules[1][0] = SwitchedGranule(3, 1, false);
  f.granules[1][1] = LongGranule(4, false);
  const std::vector<uint8_t> frame = ComposeFrame(f);
  auto d = std::make_unique<KL3AudioDecoder>();
  // The returned size includes the 4-byte header: 4 + 32 bytes for two channels.
  EXPECT_EQ(ParseSideInfo(*d, frame, false, 0), 36);
  EXPECT_EQ(d->main_data_begin, 300);
  EXPECT_EQ(d->channelCount, 2);
  EXPECT_EQ(d->scfsi[0], 5);
  EXPECT_EQ(d->scfsi[1], 10);
  EXPECT_EQ(d->frameLength, 417);
  ExpectGranule(d->granuleInfo[0][0], f.granules[0][0], 0, "granule 0 left");
  ExpectGranule(d->granuleInfo[0][1], f.granules[0][1], 0, "granule 0 right");
  ExpectGranule(d->granuleInfo[1][0], f.granules[1][0], 0, "granule 1 left");
  ExpectGranule(d->granuleInfo[1][1], f.granules[1][1], 0, "granule 1 right");
  // MPEG-1 window switching always gives 7 and 13, short blocks too.
  EXPECT_EQ(d->granuleInfo[0][1].region0_count, 7);
  EXPECT_EQ(d->granuleInfo[0][1].region1_count, 13);
  EXPECT_EQ(d->granuleInfo[1][0].region0_count, 7);
  EXPECT_EQ(d->granuleInfo[1][0].region1_count, 13);
  // The bits after the side information are the main data.
  EXPECT_EQ(d->bitReader.BitsConsumed(), 8 * 36);
}

TEST(SideInfoTest, LsfReadsOneGranuleIntoTheSlot) {
  TestFrame f;
  f.versionBit = 0;
  f.mode = 1;
  f.modeExtension = 1;
  f.main_data_begin = 200;
  f.granules[0][0] = SwitchedGranule(5, 2, true);
  f.granules[0][1] = SwitchedGranule(6, 3, true);
  const std::vector<uint8_t> frame = ComposeFrame(f);
  auto d = std::make_unique<KL3AudioDecoder>();
  // LSF side information has neither scfsi nor preflag, so the parser must clear both itself.
  // These planted values would otherwise survive from an earlier frame; the preflag is checked
  // inside ExpectGranule.
  d->scfsi[0] = 9;
  d->granuleInfo[1][0].preflag = 1;
  EXPECT_EQ(ParseSideInfo(*d, frame, true, 1), 21);
  EXPECT_EQ(d->main_data_begin, 200);
  EXPECT_EQ(d->scfsi[0], 0);
  EXPECT_EQ(d->scfsi[1], 0);
  EXPECT_EQ(d->intensityStereo, 1);
  EXPECT_EQ(d->msStereo, 0);
  ExpectGranule(d->granuleInfo[1][0], f.granules[0][0], 0, "left");
  ExpectGranule(d->granuleInfo[1][1], f.granules[0][1], 0, "right");
  // Short blocks get 5 and 15, other switched blocks 7 and 13.
  EXPECT_EQ(d->granuleInfo[1][0].region0_count, 5);
  // Seed 5 also sets mixed_block_flag, so this shows that mixed blocks of type 2 get 5 and 15 too.
  EXPECT_EQ(d->granuleInfo[1][0].region1_count, 15);
  EXPECT_EQ(d->granuleInfo[1][1].region0_count, 7);
  EXPECT_EQ(d->granuleInfo[1][1].region1_count, 13);
  EXPECT_EQ(d->granuleInfo[0][0].part2_3_length, 0);  // the other slot is untouched
  EXPECT_EQ(d->bitReader.BitsConsumed(), 8 * 21);
}

TEST(SideInfoTest, FieldsThatAFrameDoesNotReadKeepTheirValues) {
  TestFrame f;
  f.granules[0][0] = SwitchedGranule(1, 2, false);
  f.granules[1][0] = LongGranule(2, false);
  auto d = std::make_unique<KL3AudioDecoder>();
  // The frame carries 4 for this table (3 + seed 1) only in the struct, not in its bits, so 17
  // must remain. Subblock gains likewise keep old values in a long granule, so code that uses
  // these fields has to look at window_switching_flag first.
  d->granuleInfo[0][0].table_select[2] = 17;
  d->granuleInfo[1][0].subblock_gain[0] = 6;
  d->granuleInfo[1][0].subblock_gain[2] = 5;
  ParseSideInfo(*d, ComposeFrame(f), false, 0);
  EXPECT_EQ(d->granuleInfo[0][0].table_select[2], 17);
  EXPECT_EQ(d->granuleInfo[1][0].subblock_gain[0], 6);
  EXPECT_EQ(d->granuleInfo[1][0].subblock_gain[2], 5);
  EXPECT_EQ(d->granuleInfo[1][0].block_type, 0);
  EXPECT_EQ(d->granuleInfo[1][0].mixed_block_flag, 0);
}

// In joint stereo (mode 1), bit 0 of the extension turns on intensity stereo and bit 1 mid/side,
// so 3 means both. In the other modes the stored extension is 0 whatever the header says.
struct ModeCase {
  int mode;
  int modeExtension;
  int32_t storedExtension;
  int32_t msStereo;
  int32_t intensityStereo;
  int32_t gainAdjust;
};

class SideInfoModeTest : public ::testing::TestWithParam<ModeCase> {};

TEST_P(SideInfoModeTest, ModeExtensionCountsInJointStereoOnly) {
  const ModeCase& c = GetParam();
  for (const bool lsf : {false, true}) {
    TestFrame f;
    f.versionBit = lsf ? 0 : 1;
    f.mode = c.mode;
    f.modeExtension = c.modeExtension;
    for (int gr = 0; gr < 2; ++gr) {
      for (int ch = 0; ch < 2; ++ch) f.granules[gr][ch] = LongGranule(gr * 2 + ch, lsf);
    }
    auto d = std::make_unique<KL3AudioDecoder>();
    ParseSideInfo(*d, ComposeFrame(f), lsf, 0);
    EXPECT_EQ(d->modeExtension, c.storedExtension);
    EXPECT_EQ(d->msStereo, c.msStereo);
    EXPECT_EQ(d->intensityStereo, c.intensityStereo);
    EXPECT_EQ(d->channelCount, c.mode == 3 ? 1 : 2);
    // Mid/side takes its 1/sqrt(2) from the gain of every channel.
    EXPECT_EQ(d->granuleInfo[0][0].global_gain, f.granules[0][0].global_gain + c.gainAdjust);
    if (c.mode != 3) {
      EXPECT_EQ(d->granuleInfo[0][1].global_gain, f.granules[0][1].global_gain + c.gainAdjust);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, SideInfoModeTest,
                         ::testing::Values(ModeCase{1, 0, 0, 0, 0, 0}, ModeCase{1, 1, 1, 0, 1, 0},
                                           ModeCase{1, 2, 2, 1, 0, -2}, ModeCase{1, 3, 3, 1, 1, -2},
                                           ModeCase{0, 3, 0, 0, 0, 0}, ModeCase{2, 2, 0, 0, 0, 0},
                                           ModeCase{3, 3, 0, 0, 0, 0}));

// A protectionBit of 0 means a 2-byte CRC follows the header. It moves mainDataOffset, for example
// from 36 to 38, but is not counted in sideInfoBytes.
struct OffsetCase {
  const char* name;
  int versionBit;
  int mode;
  int protectionBit;
  int32_t sideInfoBytes;  // returned by the parser
  int32_t mainDataOffset;
};

class MainDataOffsetTest : public ::testing::TestWithParam<OffsetCase> {};

// The reservoir takes the frame from the byte after the side information
// (and after the CRC when the frame has one).
TEST_P(MainDataOffsetTest, MainDataFollowsTheSideInformation) {
  const OffsetCase& c = GetParam();
  TestFrame f;
  f.versionBit = c.versionBit;
  f.mode = c.mode;
  f.protectionBit = c.protectionBit;
  std::vector<uint8_t> frame = ComposeFrame(f);
  const int32_t length = PaddedFrameLength(f);
  // Stepping by 7 modulo 256 repeats only after 256 bytes, so a reservoir copy that starts a few
  // bytes off cannot match.
  for (int32_t i = c.mainDataOffset; i < length; ++i) frame[i] = static_cast<uint8_t>(i * 7 + 1);

  auto d = std::make_unique<KL3AudioDecoder>();
  ASSERT_EQ(SetupFromFrame(*d, frame), 1);
  std::vector<int16_t> pcm(2304);
  DecodeResult result{};
  d->DecodeFrame(result, frame.data(), pcm.data());
  EXPECT_EQ(result.consumed, length);
  EXPECT_EQ(d->crcBytes, c.protectionBit ? 0 : 2);
  ASSERT_EQ(d->reservoirFill, length - c.mainDataOffset);
  EXPECT_EQ(0, std::memcmp(d->reservoir, frame.data() + c.mainDataOffset,
                           static_cast<size_t>(d->reservoirFill)));

  // DecodeFrame has moved the reader, so it goes back to the frame start and past the sync word
  // before the parser is called alone.
  d->bitReader.Position(frame.data());
  d->bitReader.ReadBits(12);
  EXPECT_EQ(c.versionBit ? d->ParseSideInfoMpeg1() : d->ParseSideInfoLsf(0), c.sideInfoBytes);
}

INSTANTIATE_TEST_SUITE_P(Offsets, MainDataOffsetTest,
                         ::testing::Values(OffsetCase{"Mpeg1Stereo", 1, 0, 1, 36, 36},
                                           OffsetCase{"Mpeg1StereoCrc", 1, 0, 0, 36, 38},
                                           OffsetCase{"Mpeg1Mono", 1, 3, 1, 21, 21},
                                           OffsetCase{"Mpeg1MonoCrc", 1, 3, 0, 21, 23},
                                           OffsetCase{"Mpeg2Mono", 0, 3, 1, 13, 13},
                                           OffsetCase{"Mpeg2MonoCrc", 0, 3, 0, 13, 15},
                                           OffsetCase{"Mpeg2Stereo", 0, 1, 1, 21, 21},
                                           OffsetCase{"Mpeg2StereoCrc", 0, 1, 0, 21, 23}),
                         [](const ::testing::TestParamInfo<OffsetCase>& info) {
                           return std::string(info.param.name);
                         });

TEST(SideInfoTest, FrameLengthFollowsEachFrameAndFreeFormatKeepsIt) {
  auto d = std::make_unique<KL3AudioDecoder>();
  TestFrame f;
  // This frame has to come first, because free format (index 0) carries no bitrate and keeps the
  // previous length. 144 * 320000 / 44100 gives 1044, rounded down.
  f.bitrateIndex = 14;  // 320 kbit/s
  ParseSideInfo(*d, ComposeFrame(f), false, 0);
  EXPECT_EQ(d->frameLength, 1044);
  f.bitrateIndex = 0;
  ParseSideInfo(*d, ComposeFrame(f), false, 0);
  EXPECT_EQ(d->frameLength, 1044);
  f.bitrateIndex = 1;
  // 32 kbit/s at 32000 Hz: 144 * 32000 / 32000 = 144.
  f.sampleRateIndex = 2;
  ParseSideInfo(*d, ComposeFrame(f), false, 0);
  EXPECT_EQ(d->frameLength, 144);

  // MPEG-2 and MPEG 2.5: the factor follows isMpeg25, which the frame
  // decoder sets from the sync word.
  TestFrame lsf;
  // Bitrate index 1 is 8 kbit/s here and rate index 2 is 16000 Hz, so the length is 72 * 8000 /
  // 16000 = 36. With isMpeg25 set, the same index means 8000 Hz and the length doubles to 72.
  lsf.versionBit = 0;
  lsf.bitrateIndex = 1;
  lsf.sampleRateIndex = 2;
  d->isMpeg25 = 0;
  ParseSideInfo(*d, ComposeFrame(lsf), true, 0);
  EXPECT_EQ(d->frameLength, 36);
  lsf.syncWord = 0xFFE;
  d->isMpeg25 = 1;
  ParseSideInfo(*d, ComposeFrame(lsf), true, 0);
  EXPECT_EQ(d->frameLength, 72);

  // The reserved rate gives a negative length, which the frame decoder refuses.
  f.sampleRateIndex = 3;
  f.bitrateIndex = 9;
  ParseSideInfo(*d, ComposeFrame(f), false, 0);
  EXPECT_EQ(d->frameLength, -369);
}

}  // namespace

}  // namespace ksound
