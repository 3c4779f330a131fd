#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "mp3/kl3_audio_decoder.h"
#include "support/mp3_frame_writer.h"

namespace ksound {

namespace {

// An MPEG-2 22050 Hz single-channel frame at 80 kbit/s (bitrate index 9 of
// the MPEG-2 Layer III row): 80 x 1440 / 441 = 261 bytes; as MPEG 2.5
// (11025 Hz) 80 x 2880 / 441 = 522.
TestFrame LsfFrame() {
  TestFrame f;
  f.versionBit = 0;
  f.bitrateIndex = 9;
  return f;
}

struct Decoded {
  DecodeResult result;
  std::vector<int16_t> pcm;
};

Decoded Decode(KL3AudioDecoder& d, const std::vector<uint8_t>& frame, int16_t fill = 0x5555) {
  Decoded out{{-1, -1}, std::vector<int16_t>(2304, fill)};
  DecodeResult& returned = d.DecodeFrame(out.result, frame.data(), out.pcm.data());
  EXPECT_EQ(&returned, &out.result);
  return out;
}

TEST(FrameDecodeTest, FirstFrameWithoutEarlierDataDecodes) {
  TestFrame f;
  const std::vector<uint8_t> frame = ComposeFrame(f);
  auto d = std::make_unique<KL3AudioDecoder>();
  ASSERT_EQ(SetupFromFrame(*d, frame), 1);
  const Decoded out = Decode(*d, frame);
  EXPECT_EQ(out.result.consumed, 417);
  EXPECT_EQ(out.result.produced, 2304);
  EXPECT_EQ(d->reservoirFill, 417 - 21);
  EXPECT_EQ(d->frameDataStart, 0);
  // An all-zero frame decodes to digital silence over the whole frame.
  for (int i = 0; i < 1152; ++i) ASSERT_EQ(out.pcm[i], 0) << i;
  EXPECT_EQ(out.pcm[1152], 0x5555);
}

TEST(FrameDecodeTest, MissingReservoirDataGivesOneFrameOfSilence) {
  TestFrame f;
  f.main_data_begin = 100;
  f.mainData.Put(0xABCD, 16);
  const std::vector<uint8_t> frame = ComposeFrame(f);
  auto d = std::make_unique<KL3AudioDecoder>();
  ASSERT_EQ(SetupFromFrame(*d, frame), 1);
  d->synthesis.synthesisRing[0][5] = 1.5f;  // history the silence must not touch
  d->nonzeroLines[0][0] = 77;
  const Decoded out = Decode(*d, frame);
  EXPECT_EQ(out.result.consumed, 417);
  EXPECT_EQ(out.result.produced, 2304);
  EXPECT_EQ(d->frameDataStart, -100);
  for (int i = 0; i < 1152; ++i) ASSERT_EQ(out.pcm[i], 0) << i;
  EXPECT_EQ(out.pcm[1152], 0x5555);
  // The frame's main data is kept for the frames that follow.
  EXPECT_EQ(d->reservoirFill, 396);
  EXPECT_EQ(d->reservoir[0], 0xAB);
  EXPECT_EQ(d->reservoir[1], 0xCD);
  EXPECT_EQ(d->synthesis.synthesisRing[0][5], 1.5f);
  EXPECT_EQ(d->nonzeroLines[0][0], 77);

  // The next frame finds its data: 100 bytes back from the end of the fill.
  TestFrame next;
  next.main_data_begin = 100;
  const Decoded second = Decode(*d, ComposeFrame(next));
  EXPECT_EQ(second.result.produced, 2304);
  EXPECT_EQ(d->frameDataStart, 296);
  EXPECT_EQ(d->reservoirFill, 2 * 396);
}

TEST(FrameDecodeTest, PaddingAddsOneByte) {
  TestFrame f;
  const std::vector<uint8_t> plain = ComposeFrame(f);
  f.paddingBit = 1;
  const std::vector<uint8_t> padded = ComposeFrame(f);
  auto d = std::make_unique<KL3AudioDecoder>();
  ASSERT_EQ(SetupFromFrame(*d, plain), 1);
  EXPECT_EQ(Decode(*d, plain).result.consumed, 417);
  EXPECT_EQ(Decode(*d, padded).result.consumed, 418);
  EXPECT_EQ(d->reservoirFill, 396 + 397);
}

struct CompactionCase {
  int32_t fillBefore;
  int32_t mainDataBegin;
  int32_t fillAfter;  // before the frame's own data is appended
  int32_t dataStart;
};

class ReservoirCompactionTest : public ::testing::TestWithParam<CompactionCase> {};

TEST_P(ReservoirCompactionTest, CompactsOnlyAboveTheThreshold) {
  const CompactionCase& c = GetParam();
  TestFrame f;
  f.main_data_begin = c.mainDataBegin;
  f.mainData.Put(0xC0FFEE, 24);
  const std::vector<uint8_t> frame = ComposeFrame(f);
  auto d = std::make_unique<KL3AudioDecoder>();
  ASSERT_EQ(SetupFromFrame(*d, frame), 1);
  for (int i = 0; i < c.fillBefore; ++i) d->reservoir[i] = static_cast<uint8_t>(i % 251);
  d->reservoirFill = c.fillBefore;

  const Decoded out = Decode(*d, frame);
  EXPECT_EQ(out.result.consumed, 417);
  EXPECT_EQ(d->frameDataStart, c.dataStart);
  ASSERT_EQ(d->reservoirFill, c.fillAfter + 396);
  // The bytes the frame refers back to keep their order at the new place.
  const int32_t from = c.fillBefore - c.mainDataBegin;
  for (int i = 0; i < c.mainDataBegin; ++i) {
    ASSERT_EQ(d->reservoir[c.dataStart + i], static_cast<uint8_t>((from + i) % 251)) << i;
  }
  EXPECT_EQ(d->reservoir[c.fillAfter], 0xC0);
  EXPECT_EQ(d->reservoir[c.fillAfter + 2], 0xEE);
}

INSTANTIATE_TEST_SUITE_P(Fills, ReservoirCompactionTest,
                         ::testing::Values(CompactionCase{6693, 300, 300, 0},
                                           CompactionCase{6692, 300, 6692, 6392},
                                           CompactionCase{7500, 511, 511, 0},
                                           CompactionCase{6800, 0, 0, 0}));

TEST(FrameDecodeTest, RefusedFramesConsumeNothing) {
  auto d = std::make_unique<KL3AudioDecoder>();
  TestFrame good;
  const std::vector<uint8_t> first = ComposeFrame(good);
  ASSERT_EQ(SetupFromFrame(*d, first), 1);
  Decode(*d, first);
  const int32_t fill = d->reservoirFill;

  TestFrame mpeg25;
  mpeg25.syncWord = 0xFFE;
  mpeg25.versionBit = 0;
  TestFrame forbiddenBitrate;  // length 0: no room for the side information
  forbiddenBitrate.bitrateIndex = 15;
  TestFrame reservedRate;  // negative length
  reservedRate.sampleRateIndex = 3;
  std::vector<uint8_t> zeros(512, 0);
  for (const std::vector<uint8_t>& frame :
       {ComposeFrame(mpeg25), ComposeFrame(forbiddenBitrate), ComposeFrame(reservedRate), zeros}) {
    const Decoded out = Decode(*d, frame);
    EXPECT_EQ(out.result.consumed, 0);
    EXPECT_EQ(out.result.produced, 0);
    EXPECT_EQ(out.pcm[0], 0x5555);
    EXPECT_EQ(d->reservoirFill, fill);
  }
  // The decoder goes on with the next good frame.
  EXPECT_EQ(Decode(*d, first).result.consumed, 417);
}

TEST(FrameDecodeTest, LsfGranuleSlotAlternatesAndRefusalsDoNotFlipIt) {
  auto d = std::make_unique<KL3AudioDecoder>();
  TestFrame f = LsfFrame();
  ASSERT_EQ(SetupFromFrame(*d, ComposeFrame(f)), 1);
  TestFrame refused = LsfFrame();
  refused.bitrateIndex = 15;
  TestFrame silent = LsfFrame();
  silent.main_data_begin = 255;
  TestFrame wrongSync = LsfFrame();
  wrongSync.syncWord = 0xFFD;

  // Each decoded frame lands in the slot of the moment and flips it; a silent
  // frame flips it too, refusals never do.
  struct Step {
    const TestFrame* frame;
    int32_t consumed;
    int32_t slotAfter;
  };
  const Step steps[] = {{&silent, 261, 1}, {&f, 261, 0},       {&f, 261, 1}, {&refused, 0, 1},
                        {&f, 261, 0},      {&wrongSync, 0, 0}, {&f, 261, 1}, {&f, 261, 0}};
  int part2_3_length = 1;
  for (const Step& step : steps) {
    TestFrame frame = *step.frame;
    frame.granules[0][0].part2_3_length = part2_3_length;  // marks the slot written
    const int slotBefore = d->lsfGranuleSlot;
    const Decoded out = Decode(*d, ComposeFrame(frame));
    EXPECT_EQ(out.result.consumed, step.consumed);
    EXPECT_EQ(d->lsfGranuleSlot, step.slotAfter);
    if (step.consumed > 0) {
      EXPECT_EQ(out.result.produced, 1152);
      EXPECT_EQ(d->granuleInfo[slotBefore][0].part2_3_length, part2_3_length);
    }
    ++part2_3_length;
  }
}

TEST(FrameDecodeTest, LsfDecoderTakesMpeg25FramesAndMarksThem) {
  auto d = std::make_unique<KL3AudioDecoder>();
  TestFrame f = LsfFrame();
  f.syncWord = 0xFFE;
  const std::vector<uint8_t> frame = ComposeFrame(f);
  ASSERT_EQ(SetupFromFrame(*d, frame), 1);
  const Decoded out = Decode(*d, frame);
  EXPECT_EQ(out.result.consumed, 522);
  EXPECT_EQ(d->isMpeg25, 1);
  TestFrame mpeg2 = LsfFrame();
  EXPECT_EQ(Decode(*d, ComposeFrame(mpeg2)).result.consumed, 261);
  EXPECT_EQ(d->isMpeg25, 0);
}

TEST(FrameDecodeTest, AnEmptyChannelLeavesAZeroSpectrum) {
  TestFrame f;
  const std::vector<uint8_t> frame = ComposeFrame(f);
  auto d = std::make_unique<KL3AudioDecoder>();
  ASSERT_EQ(SetupFromFrame(*d, frame), 1);
  Decode(*d, frame);
  for (int i = 0; i < 576; ++i) d->spectrum[0][0][i].quantised = 9;
  d->granuleInfo[0][0] = GranuleInfo{};
  d->bitPosition = 123;
  d->DecodeChannelData(0, 0);
  EXPECT_EQ(d->nonzeroLines[0][0], 0);
  EXPECT_EQ(d->bitPosition, 123);
  EXPECT_EQ(d->bitsRead[0][0], 0);
  for (int i = 0; i < 576; ++i) ASSERT_EQ(d->spectrum[0][0][i].quantised, 0) << i;
}

struct LineLimitCase {
  bool mpeg1;  // MPEG-1 at 44100 Hz, else MPEG 2.5 at 8000 Hz
  int32_t bigValues;
  int32_t blockType;
  int32_t nonzeroLines;
  int32_t cutLine;
};

class LineLimitTest : public ::testing::TestWithParam<LineLimitCase> {};

// Big values stop at 558 in long blocks of both streams; lines from 558
// (long blocks) or, in MPEG 2.5 at 8000 Hz, 498 (short blocks, its last short
// band) are cleared, and the line count is not lowered. MPEG-1 short blocks
// keep all 576 lines of their coded order: the top 18 are the top of window
// 2, not sub-band 31.
TEST_P(LineLimitTest, BigValuesAndClearingFollowTheStreamLimits) {
  const LineLimitCase& c = GetParam();
  TestFrame f;
  if (!c.mpeg1) {
    f.syncWord = 0xFFE;
    f.versionBit = 0;
    f.sampleRateIndex = 2;
  }
  auto d = std::make_unique<KL3AudioDecoder>();
  ASSERT_EQ(SetupFromFrame(*d, ComposeFrame(f)), 1);
  ASSERT_EQ(d->bigValueLineLimit, 558);

  // Every pair (1, 0) with table 1: code 01, sign 0.
  const int32_t pairs = std::min(c.bigValues, 288);
  BitWriter data;
  for (int32_t p = 0; p < pairs; ++p) data.Put("01 0");
  const std::vector<uint8_t> bytes = data.Bytes(0);
  if (!bytes.empty()) std::memcpy(d->reservoir, bytes.data(), bytes.size());
  d->reservoirFill = static_cast<int32_t>(bytes.size());
  for (int i = 0; i < 576; ++i) d->spectrum[0][0][i].quantised = 3;
  GranuleInfo& info = d->granuleInfo[0][0];
  info = GranuleInfo{};
  info.part2_3_length = 3 * std::min(pairs, c.nonzeroLines / 2);
  info.big_values = c.bigValues;
  info.window_switching_flag = c.blockType != 0;
  info.block_type = c.blockType;
  info.region0_count = c.blockType == 2 ? 5 : 7;
  info.region1_count = c.blockType == 2 ? 15 : 13;
  info.table_select[0] = info.table_select[1] = info.table_select[2] = 1;
  d->versionBit = c.mpeg1 ? 1 : 0;
  d->intensityStereo = 0;
  d->channelCount = 1;
  d->bitPosition = 0;
  d->DecodeChannelData(0, 0);
  EXPECT_EQ(d->nonzeroLines[0][0], c.nonzeroLines);
  EXPECT_EQ(d->bitsRead[0][0], info.part2_3_length);
  EXPECT_EQ(d->bitPosition, info.part2_3_length);
  for (int i = 0; i < 576; ++i) {
    ASSERT_EQ(d->spectrum[0][0][i].quantised,
              i % 2 == 0 && i < std::min(c.nonzeroLines, c.cutLine) ? 1 : 0)
        << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Limits, LineLimitTest,
                         ::testing::Values(LineLimitCase{false, 300, 0, 558, 558},
                                           LineLimitCase{false, 300, 2, 558, 498},
                                           LineLimitCase{false, 100, 0, 200, 558},
                                           LineLimitCase{false, 260, 2, 520, 498},
                                           LineLimitCase{false, 0, 0, 0, 558},
                                           LineLimitCase{true, 288, 0, 558, 558},
                                           LineLimitCase{true, 288, 2, 576, 576},
                                           LineLimitCase{true, 300, 2, 576, 576},
                                           LineLimitCase{true, 285, 2, 570, 576}));

// A stream with a stereo header: a mono frame in it still produces a whole
// stereo frame, but only the even (left) positions are written.
TEST(FrameDecodeTest, SingleChannelFrameInAStereoStreamWritesTheLeftPositions) {
  TestFrame stereo;
  stereo.mode = 0;
  const std::vector<uint8_t> first = ComposeFrame(stereo);
  auto d = std::make_unique<KL3AudioDecoder>();
  ASSERT_EQ(SetupFromFrame(*d, first), 1);
  Decode(*d, first);
  TestFrame mono;
  const Decoded out = Decode(*d, ComposeFrame(mono), 0x7777);
  EXPECT_EQ(out.result.consumed, 417);
  EXPECT_EQ(out.result.produced, 4608);
  for (int i = 0; i < 2304; ++i) ASSERT_EQ(out.pcm[i], i % 2 == 0 ? 0 : 0x7777) << i;
}

// Frames built from random bytes behind a valid sync word and layer, with
// the reservoir kept full: whatever the side information claims, the decoder
// never positions outside the reservoir and its guard, leaves the guard zero,
// and consumes either nothing or the frame's length.
TEST(FrameDecodeTest, InconsistentSideInformationStaysInsideTheReservoir) {
  std::mt19937 random(20261222);
  for (const uint8_t b1 : {0xFB, 0xFA, 0xF3, 0xE3}) {
    auto d = std::make_unique<KL3AudioDecoder>();
    std::vector<uint8_t> frame(2048 + 8);
    frame[0] = 0xFF;
    frame[1] = b1;
    frame[2] = 0x90;
    frame[3] = 0x00;
    ASSERT_EQ(SetupFromFrame(*d, frame), 1);
    std::vector<int16_t> pcm(2304);
    int decoded = 0;
    long maxReach = 0;
    for (int n = 0; n < 1500; ++n) {
      for (size_t i = 2; i < 2048; ++i) frame[i] = static_cast<uint8_t>(random());
      // Frames of the first header's kind and others mixed.
      frame[1] = n % 3 == 0 ? static_cast<uint8_t>(0xE2 | (random() & 0x1B) | 0x02) : b1;
      if (n % 2 == 0) {
        // Side information at its extremes: every part2_3_length 4095.
        for (size_t i = 4; i < 40; ++i) frame[i] = 0xFF;
      }
      d->reservoirFill = 6000 + static_cast<int32_t>(random() % 692);
      DecodeResult result{};
      d->DecodeFrame(result, frame.data(), pcm.data());
      ASSERT_TRUE(result.consumed == 0 || result.consumed == d->paddedFrameLength) << n;
      ASSERT_LE(d->bitPosition, 8 * kReservoirBytes);
      const BitReader& reader = d->bitReader;
      if (result.consumed > 0 && d->frameDataStart >= 0) {
        // The reader was last positioned on the main data of the frame's
        // last granule-channel: inside the data held, and it never loaded a
        // byte beyond the zeros after it.
        ASSERT_GE(reader.windowStart, d->reservoir) << n;
        ASSERT_LE(reader.windowStart, d->reservoir + d->reservoirFill) << n;
        ASSERT_LE(reader.readPointer, d->reservoir + d->reservoirFill + kReservoirGuardBytes) << n;
        maxReach = std::max<long>(maxReach, reader.readPointer - (d->reservoir + d->reservoirFill));
        ++decoded;
      } else {
        // Refused or silent frames leave the reader on the input frame, after
        // at most the header, the CRC, the side information and the 4 bytes
        // of read-ahead.
        ASSERT_EQ(reader.windowStart, frame.data()) << n;
        ASSERT_LE(reader.readPointer, frame.data() + 2 + 36 + 4) << n;
      }
    }
    for (int i = 0; i < kReservoirGuardBytes; ++i)
      ASSERT_EQ(d->reservoir[kReservoirBytes + i], 0) << i;
    EXPECT_GT(decoded, 100) << int(b1);
    // The side information at its extremes runs granules past the data.
    EXPECT_GT(maxReach, 0) << int(b1);
  }
}

// A granule whose side information claims more bits than the stream has
// given reads zeros past the data, never what earlier frames left in the
// reservoir: a decoder whose reservoir is full of old bytes (a stream played
// before, then Setup again) gives the same PCM as a new one.
TEST(FrameDecodeTest, DataPastTheFramesIsZerosWhateverTheReservoirHeldBefore) {
  std::mt19937 random(20270102);
  for (const uint8_t b1 : {0xFB, 0xF3}) {
    std::vector<std::vector<uint8_t>> frames;
    for (int n = 0; n < 40; ++n) {
      std::vector<uint8_t> frame(2048 + 8);
      for (size_t i = 2; i < frame.size(); ++i) frame[i] = static_cast<uint8_t>(random());
      frame[0] = 0xFF;
      frame[1] = b1;
      frame[2] = 0x90;
      frames.push_back(frame);
    }
    auto fresh = std::make_unique<KL3AudioDecoder>();
    auto used = std::make_unique<KL3AudioDecoder>();
    for (int i = 0; i < kReservoirBytes; ++i) used->reservoir[i] = static_cast<uint8_t>(random());
    ASSERT_EQ(SetupFromFrame(*fresh, frames[0]), 1);
    ASSERT_EQ(SetupFromFrame(*used, frames[0]), 1);
    int audible = 0;
    for (size_t n = 0; n < frames.size(); ++n) {
      const Decoded a = Decode(*fresh, frames[n]);
      const Decoded b = Decode(*used, frames[n]);
      ASSERT_EQ(a.result.consumed, b.result.consumed) << n;
      ASSERT_EQ(a.pcm, b.pcm) << int(b1) << " frame " << n;
      audible += std::any_of(a.pcm.begin(), a.pcm.end(), [](int16_t v) { return v != 0; });
    }
    EXPECT_GT(audible, 0) << int(b1);
  }
}

}  // namespace

}  // namespace ksound
