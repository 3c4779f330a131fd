/*
 * Checks how KL3AudioDecoder::Setup turns a parsed frame header into stream state, and what
 * survives a refusal or a second call. The tests that call Setup build four header bytes, let
 * ParseHeader produce a FrameHeader and a length, pass both to Setup and then read the decoder's
 * fields directly. The parameterised test covers the accepted rates. The others cover a decoder
 * before Setup, refused layers and rates, and repeated Setup, where values planted by hand show
 * what is cleared, rebuilt or kept.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "mp3/kl3_audio_decoder.h"

namespace ksound {

namespace {

// The value ParseHeader returns goes to length only when the caller passes a pointer, and nothing
// is asserted here, so callers check it themselves. For FF FB 90 64 it is the frame length: 128
// kbit/s at 44100 Hz gives 144 * 128000 / 44100 = 417 bytes, rounded down.
FrameHeader Header(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3, int32_t* length = nullptr) {
  const uint8_t bytes[4] = {b0, b1, b2, b3};
  FrameHeader header{};
  const int32_t parsed = header.ParseHeader(bytes);
  if (length) *length = parsed;
  return header;
}

// The line limits count spectral lines out of 576. In each row below, usedSubbands equals
// bigValueLineLimit divided by 18 lines per sub-band, rounded up: 558 gives 31, 530 (29.4) gives
// 30 and 548 (30.4) gives 31.
struct RateCase {
  uint8_t b1;  // sync low nibble, version, layer, protection
  int sampleRateIndex;
  int32_t sampleRate;
  int32_t bigValueLineLimit;
  int32_t longLineLimit;
  int32_t shortBigValueLineLimit;
  int32_t shortLineLimit;
  int32_t usedSubbands;
};

// Every sampling rate of MPEG-1, MPEG-2 and MPEG 2.5, each in stereo and in
// single-channel mode.
class SetupRateTest : public ::testing::TestWithParam<std::tuple<RateCase, int>> {};

TEST_P(SetupRateTest, SizesTheStream) {
  const RateCase& c = std::get<0>(GetParam());
  const int mode = std::get<1>(GetParam());
  int32_t length = 0;
  // Bitrate index 9 sits in the high nibble of the third byte and the rate index in bits 2 and 3,
  // so index 2 gives 0x98. Mode 3 becomes 0xC0 in the fourth byte.
  const FrameHeader header = Header(0xFF, c.b1, static_cast<uint8_t>(0x90 | c.sampleRateIndex << 2),
                                    static_cast<uint8_t>(mode << 6), &length);
  ASSERT_GT(length, 0);
  auto d = std::make_unique<KL3AudioDecoder>();
  ASSERT_EQ(d->Setup(header, length), 1);

  // Bit 3 is the version bit, set in 0xFB and clear in 0xF3 and 0xE3; those two differ in the last
  // sync bit, which is clear for MPEG 2.5. An MPEG-1 frame has two granules of 576 samples per
  // channel, the others one.
  const bool mpeg1 = (c.b1 & 0x08) != 0;
  const int32_t channels = mode == 3 ? 1 : 2;
  const int32_t samples = mpeg1 ? 1152 : 576;
  OutputFormat format{};
  d->GetOutputFormat(format);
  EXPECT_EQ(format.channels, channels);
  EXPECT_EQ(format.frameSamples, samples * channels);
  EXPECT_EQ(format.sampleRate, c.sampleRate);
  EXPECT_EQ(format.bitsPerSample, 16);
  EXPECT_EQ(format.frameBytes, length);

  EXPECT_EQ(d->bigValueLineLimit, c.bigValueLineLimit);
  EXPECT_EQ(d->longLineLimit, c.longLineLimit);
  EXPECT_EQ(d->shortBigValueLineLimit, c.shortBigValueLineLimit);
  EXPECT_EQ(d->shortLineLimit, c.shortLineLimit);
  EXPECT_EQ(d->usedSubbands, c.usedSubbands);
  EXPECT_EQ(d->subbandLimit, 31);
  EXPECT_EQ(d->mixedLongBands, mpeg1 ? 8 : 6);
  // At two bytes a sample, an MPEG-1 stereo frame takes 2 * 1152 * 2 = 4608 bytes, and the granule
  // field is half of that, 2304.
  EXPECT_EQ(d->frameOutputBytes, 2 * samples * channels);
  EXPECT_EQ(d->granuleOutputBytes, samples * channels);
  EXPECT_EQ(d->frameLength, length);
  EXPECT_EQ(d->frameDecoder,
            mpeg1 ? &KL3AudioDecoder::DecodeFrameMpeg1 : &KL3AudioDecoder::DecodeFrameLsf);
  EXPECT_EQ(d->ChannelStage,
            mode == 3 ? &KL3AudioDecoder::FirstChannelStage : &KL3AudioDecoder::EveryChannelStage);
  EXPECT_EQ(d->OutputStage, mode == 3 ? &KL3AudioDecoder::OneChannelOutputStage
                                      : &KL3AudioDecoder::TwoChannelOutputStage);

  // The band tables are the row's boundaries as widths and ends.
  int32_t line = 0;
  // The first 22 entries are the long-block bands. The running sum catches a width that disagrees
  // with its end, and the total shows that the bands cover the 576 lines.
  for (int k = 0; k < 22; ++k) {
    line += d->bandWidths[k];
    EXPECT_EQ(d->bandEnds[k], line) << k;
  }
  EXPECT_EQ(line, 576);
  int32_t window = 0;
  // The 13 short-block bands start at index 22. Their widths are for one window but their ends
  // count all three, hence the factor 3: 3 * 192 = 576.
  for (int k = 0; k < 13; ++k) {
    window += d->bandWidths[22 + k];
    EXPECT_EQ(d->bandEnds[22 + k], 3 * window) << k;
  }
  EXPECT_EQ(window, 192);
}

INSTANTIATE_TEST_SUITE_P(
    AllRates, SetupRateTest,
    // MPEG-1 short blocks keep all 576 lines in coded order: the three
    // windows' sub-band 31 is dropped by usedSubbands, as in long blocks.
    ::testing::Combine(::testing::Values(RateCase{0xFB, 0, 44100, 558, 558, 576, 576, 31},
                                         RateCase{0xFB, 1, 48000, 558, 558, 576, 576, 31},
                                         RateCase{0xFB, 2, 32000, 558, 558, 576, 576, 31},
                                         RateCase{0xF3, 0, 22050, 530, 522, 530, 522, 30},
                                         RateCase{0xF3, 1, 24000, 548, 540, 548, 540, 31},
                                         RateCase{0xF3, 2, 16000, 530, 522, 530, 522, 30},
                                         RateCase{0xE3, 0, 11025, 530, 522, 530, 522, 30},
                                         RateCase{0xE3, 1, 12000, 530, 522, 530, 522, 30},
                                         RateCase{0xE3, 2, 8000, 558, 558, 558, 498, 31}),
                       ::testing::Values(1, 3)));

TEST(SetupTest, FreshDecoderHasTheConstructionDefaults) {
  auto d = std::make_unique<KL3AudioDecoder>();
  // Nonzero values go in so that the zeros below prove GetOutputFormat writes all five fields even
  // before Setup.
  OutputFormat format{1, 2, 3, 4, 5};
  d->GetOutputFormat(format);
  EXPECT_EQ(format.channels, 0);
  EXPECT_EQ(format.frameSamples, 0);
  EXPECT_EQ(format.sampleRate, 0);
  EXPECT_EQ(format.bitsPerSample, 0);
  EXPECT_EQ(format.frameBytes, 0);
  EXPECT_EQ(d->ChannelStage, &KL3AudioDecoder::EveryChannelStage);
  EXPECT_EQ(d->OutputStage, &KL3AudioDecoder::TwoChannelOutputStage);
  EXPECT_EQ(d->frameDecoder, &KL3AudioDecoder::DecodeFrameMpeg1);
  EXPECT_EQ(d->usedSubbands, 32);
  EXPECT_EQ(d->subbandLimit, 32);
  EXPECT_EQ(d->bigValueLineLimit, 576);
  EXPECT_EQ(d->shortBigValueLineLimit, 576);
  EXPECT_EQ(d->shortLineLimit, 576);
  EXPECT_EQ(d->longLineLimit, 576);
  EXPECT_EQ(d->synthesis.synthesisCosinesPending, 1);
  EXPECT_EQ(d->lsfGranuleSlot, 0);
  EXPECT_EQ(d->reservoirFill, 0);
  // This entry is zero until Setup builds the gain table and 32768 afterwards, so later tests use
  // it as a marker.
  EXPECT_EQ(d->tables.requant.gainTable[216], 0.0f);
  EXPECT_EQ(d->tables.imdctCosines[0], d->tables.imdctCosineValues);
}

TEST(SetupTest, RefusesOtherLayersAndKeepsTheEarlierStream) {
  auto d = std::make_unique<KL3AudioDecoder>();
  int32_t length = 0;
  // Bits 1 and 2 of the second byte select the layer: 0xFD holds 10 for Layer II, 0xFB 01 for
  // Layer III and 0xFF 11 for Layer I.
  FrameHeader layer2 = Header(0xFF, 0xFD, 0x90, 0x00, &length);
  EXPECT_EQ(FindSetupRefusal(layer2), SetupRefusal::kNotLayerThree);
  EXPECT_EQ(d->Setup(layer2, length), 0);
  OutputFormat format{};
  d->GetOutputFormat(format);
  EXPECT_EQ(format.sampleRate, 0);

  const FrameHeader layer3 = Header(0xFF, 0xFB, 0x90, 0x64, &length);
  EXPECT_EQ(FindSetupRefusal(layer3), SetupRefusal::kNone);
  ASSERT_EQ(d->Setup(layer3, length), 1);
  d->reservoirFill = 500;
  d->frameDataStart = 20;
  // This header is single-channel, so the channel count and EveryChannelStage checked below would
  // change if a refused Setup stored its mode.
  const FrameHeader layer1 = Header(0xFF, 0xFF, 0x90, 0xC0, &length);
  EXPECT_EQ(FindSetupRefusal(layer1), SetupRefusal::kNotLayerThree);
  EXPECT_EQ(d->Setup(layer1, length), 0);
  // The reservoir is emptied before the layer is looked at; nothing else changes.
  EXPECT_EQ(d->reservoirFill, 0);
  EXPECT_EQ(d->frameDataStart, 0);
  d->GetOutputFormat(format);
  EXPECT_EQ(format.channels, 2);
  EXPECT_EQ(format.sampleRate, 44100);
  EXPECT_EQ(format.frameBytes, 417);
  EXPECT_EQ(d->ChannelStage, &KL3AudioDecoder::EveryChannelStage);
}

TEST(SetupTest, RefusesTheReservedSampleRate) {
  for (const uint8_t b1 : {0xFB, 0xF3, 0xE3}) {
    auto d = std::make_unique<KL3AudioDecoder>();
    int32_t length = 0;
    // 0x9C keeps bitrate index 9 and sets the rate index to 3, the reserved value.
    const FrameHeader header = Header(0xFF, b1, 0x9C, 0xC0, &length);
    EXPECT_NE(length, 0);  // ParseHeader does not refuse it
    EXPECT_EQ(FindSetupRefusal(header), SetupRefusal::kReservedSampleRate) << int(b1);
    EXPECT_EQ(d->Setup(header, length), 0) << int(b1);
    OutputFormat format{};
    d->GetOutputFormat(format);
    EXPECT_EQ(format.channels, 0);
    EXPECT_EQ(d->synthesis.synthesisCosinesPending, 1);
  }
}

TEST(SetupTest, BuildsSynthesisCosinesOnceButClearsHistoryEveryTime) {
  auto d = std::make_unique<KL3AudioDecoder>();
  int32_t length = 0;
  const FrameHeader header = Header(0xFF, 0xFB, 0x90, 0x64, &length);
  ASSERT_EQ(d->Setup(header, length), 1);
  EXPECT_EQ(d->synthesis.synthesisCosinesPending, 0);
  EXPECT_FLOAT_EQ(d->synthesis.synthesisCosines[0],
                  static_cast<float>(0.5 / std::cos(std::acos(-1.0) / 64)));
  EXPECT_FLOAT_EQ(d->tables.requant.gainTable[216], 32768.0f);

  // Mark the cosines and dirty the history: a second Setup must rebuild the
  // tables and clear the history, but leave the cosines alone.
  d->synthesis.synthesisCosines[0] = 7.0f;
  d->tables.requant.gainTable[216] = 1.0f;
  // Planting values in the second channel and at high indices catches a clear that stops early or
  // covers only the first channel.
  d->synthesis.synthesisRing[1][511] = 3.0f;
  d->synthesis.ringPosition[0] = 448;
  d->synthesis.ringPosition[1] = 32;
  d->hybridOutput[575] = 2.0f;
  d->spectrum[1][1][575].value = 5.0f;
  d->nonzeroLines[1][1] = 576;
  d->lsfGranuleSlot = 1;
  ASSERT_EQ(d->Setup(header, length), 1);
  EXPECT_EQ(d->synthesis.synthesisCosines[0], 7.0f);
  EXPECT_FLOAT_EQ(d->tables.requant.gainTable[216], 32768.0f);
  EXPECT_EQ(d->synthesis.synthesisRing[1][511], 0.0f);
  EXPECT_EQ(d->synthesis.ringPosition[0], 0);
  EXPECT_EQ(d->synthesis.ringPosition[1], 0);
  EXPECT_EQ(d->hybridOutput[575], 0.0f);
  EXPECT_EQ(d->spectrum[1][1][575].quantised, 0);
  // Neither the line counts nor the granule slot belong to the stream state.
  EXPECT_EQ(d->nonzeroLines[1][1], 576);
  EXPECT_EQ(d->lsfGranuleSlot, 1);
}

TEST(SetupTest, ASecondStreamReplacesTheFirst) {
  auto d = std::make_unique<KL3AudioDecoder>();
  int32_t length = 0;
  const FrameHeader first = Header(0xFF, 0xFB, 0x90, 0x64, &length);
  ASSERT_EQ(d->Setup(first, length), 1);
  // Version, rate and channel count all change at once, so a leftover from the first stream shows
  // in each check below. One channel of 576 two-byte samples makes 1152 output bytes.
  const FrameHeader second = Header(0xFF, 0xF3, 0x50, 0xC0, &length);
  ASSERT_EQ(d->Setup(second, length), 1);
  OutputFormat format{};
  d->GetOutputFormat(format);
  EXPECT_EQ(format.channels, 1);
  EXPECT_EQ(format.frameSamples, 576);
  EXPECT_EQ(format.sampleRate, 22050);
  EXPECT_EQ(format.frameBytes, length);
  EXPECT_EQ(d->frameOutputBytes, 1152);
  EXPECT_EQ(d->mixedLongBands, 6);
  EXPECT_EQ(d->frameDecoder, &KL3AudioDecoder::DecodeFrameLsf);
  EXPECT_EQ(d->ChannelStage, &KL3AudioDecoder::FirstChannelStage);
}

}  // namespace

}  // namespace ksound
