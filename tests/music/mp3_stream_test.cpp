// The player's MP3 stream on its own: its PCM against mpg123's, how each
// kind of end stops it (and what is heard up to there), the files it does
// not open and why, and the tag frame that makes a track gapless.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "mp3/frame_header.h"
#include "music/mp3_stream.h"
#include "mp3_files.h"
#include "support/memory_file_system.h"

namespace ksound {
namespace {

std::vector<uint8_t> Joined(std::vector<uint8_t> first, const std::vector<uint8_t>& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

// What the stream gives and where it ends, read in parts of `part` bytes.
struct Played {
  std::vector<int16_t> pcm;
  Mp3StreamEnd end;
  uint64_t frames = 0;
  Mp3TagFrame tag;
};

Played Play(const std::vector<uint8_t>& file, uint32_t part = 48000) {
  Played played;
  MemorySource source(file);
  Mp3Stream stream;
  EXPECT_EQ(stream.Open(source), Mp3Refusal::kNone);
  std::vector<uint8_t> buffer(part);
  for (;;) {
    const uint32_t got = stream.ReadPcm(buffer.data(), part);
    const size_t at = played.pcm.size();
    played.pcm.resize(at + got / 2);
    std::memcpy(played.pcm.data() + at, buffer.data(), got);
    if (got < part) break;
  }
  played.end = stream.Reader().End();
  played.frames = stream.Reader().FramesRead();
  played.tag = stream.Reader().Tag();
  return played;
}

std::vector<uint8_t> LameWithoutTag(uint32_t rate, int channels, double seconds,
                                    const std::string& options) {
  std::string name = "lame_t_" + std::to_string(rate) + "_" + std::to_string(channels) + "_" +
                     std::to_string(static_cast<int>(seconds * 1000));
  for (char c : options) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return EncodedFixture(name + ".mp3", rate, channels, seconds,
                        "lame -t --quiet " + options + " {in} {out}");
}

struct GaplessCase {
  const char* name;
  uint32_t rate;
  int channels;
  double seconds;
  const char* command;  // {in} to {out}
};

class Mp3GaplessTest : public ::testing::TestWithParam<GaplessCase> {};

// A file with LAME's tag plays exactly the samples that were encoded, as
// mpg123's gapless decoding gives them, and every pass after a rewind is the
// same: a loop is the track repeated.
TEST_P(Mp3GaplessTest, PlaysTheEncodedSamplesAsMpg123DoesPassAfterPass) {
  const GaplessCase& c = GetParam();
  const std::string name = std::string("gapless_") + c.name + ".mp3";
  const std::vector<uint8_t> file = EncodedFixture(name, c.rate, c.channels, c.seconds, c.command);
  ASSERT_FALSE(file.empty());
  const std::vector<int16_t> reference = Mpg123Pcm(file);
  const size_t encoded = static_cast<size_t>(c.seconds * c.rate) * static_cast<size_t>(c.channels);
  ASSERT_EQ(reference.size(), encoded) << "mpg123 trims to the encoded samples";

  const Played played = Play(file);
  EXPECT_TRUE(played.tag.present);
  EXPECT_TRUE(played.tag.gapless);
  EXPECT_EQ(played.frames, played.tag.frames);
  EXPECT_EQ(played.end.reason, Mp3EndReason::kEndOfFile);
  EXPECT_EQ(played.end.offset, file.size());
  ASSERT_EQ(played.pcm.size(), reference.size());
  // Within the two decoders' rounding.
  EXPECT_LE(LargestDifference(played.pcm, reference), 2);

  const std::vector<std::vector<int16_t>> passes = PlayerPcm(file, 3);
  ASSERT_EQ(passes.size(), 3u);
  EXPECT_EQ(passes[0], played.pcm);
  EXPECT_EQ(passes[1], passes[0]);
  EXPECT_EQ(passes[2], passes[0]);

  // Followed without decoding, the stream plays as long and ends alike.
  MemorySource source(file);
  const Mp3StreamLength length = MeasureMp3Stream(source);
  EXPECT_EQ(length.samples * static_cast<uint64_t>(c.channels), played.pcm.size());
  EXPECT_EQ(length.frames, played.frames);
  EXPECT_EQ(length.end.reason, played.end.reason);
  EXPECT_NEAR(length.Seconds(), c.seconds, 1.0 / c.rate);
}

INSTANTIATE_TEST_SUITE_P(
    Encoders, Mp3GaplessTest,
    ::testing::Values(
        GaplessCase{"Cbr44100Stereo", 44100, 2, 2.0, "lame --quiet -b 128 {in} {out}"},
        GaplessCase{"Vbr44100Stereo", 44100, 2, 2.0, "lame --quiet -V 2 {in} {out}"},
        GaplessCase{"Cbr48000Stereo", 48000, 2, 1.3, "lame --quiet -b 320 {in} {out}"},
        GaplessCase{"Mpeg2Mono24000", 24000, 1, 1.5, "lame --quiet -m m -b 64 {in} {out}"},
        GaplessCase{"Mpeg25Mono8000Lowpass", 8000, 1, 1.5,
                    "lame --quiet -m m -b 32 --lowpass 3 {in} {out}"},
        GaplessCase{"FfmpegLame44100", 44100, 2, 1.5,
                    "ffmpeg -v quiet -y -i {in} -c:a libmp3lame -b:a 128k -id3v2_version 0 -f mp3 "
                    "{out}"}),
    [](const ::testing::TestParamInfo<GaplessCase>& info) { return std::string(info.param.name); });

struct FullDecodeCase {
  const char* name;
  uint32_t rate;
  int channels;
  const char* options;
  bool variable;  // VBR: the stream ends in frames shorter than its first
};

class Mp3EveryFrameTest : public ::testing::TestWithParam<FullDecodeCase> {};

// Without a tag every frame is decoded, each by its own header: a variable
// bit-rate stream whose last frames are shorter than its first plays them
// all, as mpg123 does.
TEST_P(Mp3EveryFrameTest, DecodesEveryFrameAsMpg123Does) {
  const FullDecodeCase& c = GetParam();
  const std::vector<uint8_t> file = LameWithoutTag(c.rate, c.channels, 2.2, c.options);
  ASSERT_FALSE(file.empty());
  const std::vector<size_t> offsets = FrameOffsets(file);
  ASSERT_GT(offsets.size(), 10u);
  if (c.variable) {
    const size_t first = offsets[1] - offsets[0];
    const size_t last = file.size() - offsets.back();
    ASSERT_LT(last, first) << "the case needs a stream that ends in a shorter frame";
  }
  const std::vector<int16_t> reference = Mpg123Pcm(file, false);

  const Played played = Play(file);
  EXPECT_FALSE(played.tag.present);
  EXPECT_EQ(played.frames, offsets.size());
  EXPECT_EQ(played.end.reason, Mp3EndReason::kEndOfFile);
  const size_t frameSamples = c.rate >= 32000 ? 1152 : 576;
  EXPECT_EQ(played.pcm.size(), offsets.size() * frameSamples * static_cast<size_t>(c.channels));
  ASSERT_EQ(played.pcm.size(), reference.size());
  EXPECT_LE(LargestDifference(played.pcm, reference), 2);
}

INSTANTIATE_TEST_SUITE_P(Lame, Mp3EveryFrameTest,
                         ::testing::Values(FullDecodeCase{"Cbr44100", 44100, 2, "-b 128", false},
                                           FullDecodeCase{"Vbr44100", 44100, 2, "-V 2", true},
                                           FullDecodeCase{"Vbr32000", 32000, 2, "-V 4", true},
                                           FullDecodeCase{"Vbr22050Mono", 22050, 1, "-m m -V 6",
                                                          true},
                                           FullDecodeCase{"Abr48000", 48000, 2, "--abr 96", true}),
                         [](const ::testing::TestParamInfo<FullDecodeCase>& info) {
                           return std::string(info.param.name);
                         });

// A file cut inside its last frame ends before that frame: what is heard is
// what the file holds up to the frame, wherever the cut falls, never the
// rest of the frame made up from other bytes.
TEST(Mp3StreamEnd, AFrameCutByTheEndOfTheFileIsNotPlayed) {
  const std::vector<uint8_t> file = LameMp3(44100, 2, 1.0, 128);
  const std::vector<size_t> offsets = FrameOffsets(file);
  ASSERT_GT(offsets.size(), 4u);
  const size_t last = offsets.back();
  const std::vector<uint8_t> upToTheLastFrame(file.begin(), file.begin() + last);
  const std::vector<int16_t> wanted = Play(upToTheLastFrame).pcm;
  ASSERT_FALSE(wanted.empty());
  for (const size_t cut : {last + 4, last + 40, last + 200, file.size() - 1}) {
    const std::vector<uint8_t> cutFile(file.begin(), file.begin() + cut);
    const Played played = Play(cutFile);
    EXPECT_EQ(played.end.reason, Mp3EndReason::kCutFrame) << "cut at " << cut;
    EXPECT_EQ(played.end.offset, last) << "cut at " << cut;
    EXPECT_EQ(played.pcm, wanted) << "cut at " << cut;
  }
  // Too little left even for a header.
  const Played stub = Play(std::vector<uint8_t>(file.begin(), file.begin() + last + 2));
  EXPECT_EQ(stub.end.reason, Mp3EndReason::kTrailingBytes);
  EXPECT_EQ(stub.pcm, wanted);
}

struct JoinCase {
  const char* name;
  std::vector<uint8_t> (*second)();
  Mp3EndReason reason;
  Mp3Format next;  // kFormatChange
};

std::vector<uint8_t> Stereo44100() { return LameWithoutTag(44100, 2, 1.0, "-m s -b 128"); }

class Mp3JoinTest : public ::testing::TestWithParam<JoinCase> {};

// A stream that goes on in another format ends where it changes: the first
// part plays as it plays alone, and nothing of the second at a wrong rate or
// in the wrong channels. Stereo modes are no change of format.
TEST_P(Mp3JoinTest, AnotherFormatEndsTheStreamWhereItBegins) {
  const JoinCase& c = GetParam();
  const std::vector<uint8_t> first = Stereo44100();
  const std::vector<uint8_t> second = c.second();
  ASSERT_FALSE(second.empty());
  const Played alone = Play(first);
  const Played played = Play(Joined(first, second));
  EXPECT_EQ(played.end.reason, c.reason);
  if (c.reason == Mp3EndReason::kFormatChange) {
    EXPECT_TRUE(EndIsReported(played.end.reason));
    EXPECT_EQ(played.end.offset, first.size());
    EXPECT_EQ(played.end.next, c.next);
    EXPECT_EQ(played.pcm, alone.pcm);
  } else {
    EXPECT_EQ(played.frames, FrameOffsets(first).size() + FrameOffsets(second).size());
    EXPECT_EQ(played.pcm.size(), alone.pcm.size() + 2 * FrameOffsets(second).size() * 1152);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Formats, Mp3JoinTest,
    ::testing::Values(
        JoinCase{"Rate32000", [] { return LameWithoutTag(32000, 2, 1.0, "-m s -b 128"); },
                 Mp3EndReason::kFormatChange, Mp3Format{Mp3Version::kMpeg1, 3, 32000, 2}},
        JoinCase{"Mono", [] { return LameWithoutTag(44100, 1, 1.0, "-m m -b 64"); },
                 Mp3EndReason::kFormatChange, Mp3Format{Mp3Version::kMpeg1, 3, 44100, 1}},
        JoinCase{"Mpeg2", [] { return LameWithoutTag(22050, 2, 1.0, "-m s -b 64"); },
                 Mp3EndReason::kFormatChange, Mp3Format{Mp3Version::kMpeg2, 3, 22050, 2}},
        JoinCase{"LayerTwo",
                 [] {
                   return EncodedFixture("layer2_44100_2.mp2", 44100, 2, 0.5,
                                         "ffmpeg -v quiet -y -i {in} -c:a mp2 -b:a 192k -f mp2 "
                                         "{out}");
                 },
                 Mp3EndReason::kFormatChange, Mp3Format{Mp3Version::kMpeg1, 2, 44100, 2}},
        JoinCase{"JointStereo", [] { return LameWithoutTag(44100, 2, 1.0, "-m j -b 128"); },
                 Mp3EndReason::kEndOfFile, Mp3Format{}}),
    [](const ::testing::TestParamInfo<JoinCase>& info) { return std::string(info.param.name); });

struct TailCase {
  const char* name;
  bool lowBitRate;  // frames shorter than an ID3v1 tag
  std::vector<uint8_t> tail;
  Mp3EndReason reason;
};

std::vector<uint8_t> Id3v1Tag() {
  std::vector<uint8_t> tag(Mp3Reader::kId3v1Bytes, 0x20);
  std::memcpy(tag.data(), "TAGA title", 10);
  return tag;
}

class Mp3TailTest : public ::testing::TestWithParam<TailCase> {};

// What follows the last frame ends the stream quietly when it is an ID3v1
// tag (whatever the frames' size) or shorter than a frame; more bytes that
// are no frame end it as a damaged frame does, reported.
TEST_P(Mp3TailTest, WhatFollowsTheLastFrameEndsTheStream) {
  const TailCase& c = GetParam();
  const std::vector<uint8_t> bare = c.lowBitRate ? LameWithoutTag(8000, 1, 1.0, "-m m -b 8")
                                                 : LameWithoutTag(22050, 1, 1.0, "-m m -b 48");
  if (c.lowBitRate) {
    ASSERT_LT(FrameOffsets(bare)[1], Mp3Reader::kId3v1Bytes);
  }
  const Played alone = Play(bare);
  const Played played = Play(Joined(bare, c.tail));
  EXPECT_EQ(played.end.reason, c.reason);
  EXPECT_EQ(played.end.offset, bare.size());
  EXPECT_EQ(EndIsReported(played.end.reason), c.reason == Mp3EndReason::kNotAFrame);
  EXPECT_EQ(played.pcm, alone.pcm);
}

INSTANTIATE_TEST_SUITE_P(
    Tails, Mp3TailTest,
    ::testing::Values(
        TailCase{"Id3v1Tag", false, Id3v1Tag(), Mp3EndReason::kTrailingTag},
        TailCase{"Id3v1TagAfterShortFrames", true, Id3v1Tag(), Mp3EndReason::kTrailingTag},
        TailCase{"FewBytes", false, std::vector<uint8_t>(60, 0), Mp3EndReason::kTrailingBytes},
        TailCase{"ManyBytes", false, std::vector<uint8_t>(3000, 0), Mp3EndReason::kNotAFrame}),
    [](const ::testing::TestParamInfo<TailCase>& info) { return std::string(info.param.name); });

TEST(Mp3StreamEnd, ADamagedFrameEndsTheStreamWhereItBegins) {
  std::vector<uint8_t> file = LameWithoutTag(22050, 1, 2.0, "-m m -b 48");
  const std::vector<size_t> offsets = FrameOffsets(file);
  ASSERT_GT(offsets.size(), 50u);
  const std::vector<int16_t> before =
      Play(std::vector<uint8_t>(file.begin(), file.begin() + offsets[30])).pcm;
  file[offsets[30]] = 0;
  const Played played = Play(file);
  EXPECT_EQ(played.end.reason, Mp3EndReason::kNotAFrame);
  EXPECT_EQ(played.end.offset, offsets[30]);
  EXPECT_EQ(played.frames, 30u);
  EXPECT_EQ(played.pcm, before);
}

// The PCM is the same whatever parts it is read in: the samples of a frame
// that does not fit are kept for the next read.
TEST(Mp3StreamReads, AnyPartSizeGivesTheSamePcm) {
  const std::vector<uint8_t> file = LameMp3(44100, 2, 1.0, 128);
  const std::vector<int16_t> whole = Play(file, 1 << 20).pcm;
  ASSERT_GT(whole.size(), 40000u);
  for (const uint32_t part : {4u, 1000u * 4u, 4608u, 4612u, 9216u + 8u}) {
    EXPECT_EQ(Play(file, part).pcm, whole) << "parts of " << part << " bytes";
  }
  // Less than one sample frame is nothing.
  MemorySource source(file);
  Mp3Stream stream;
  ASSERT_EQ(stream.Open(source), Mp3Refusal::kNone);
  uint8_t three[3];
  EXPECT_EQ(stream.ReadPcm(three, 3), 0u);
  EXPECT_EQ(stream.Reader().End().reason, Mp3EndReason::kNone);
}

TEST(Mp3StreamTag, ATagWhoseChecksumFailsIsNotPlayedButTrimsNothing) {
  std::vector<uint8_t> file = LameMp3(44100, 2, 1.0, 128);
  const std::vector<int16_t> everyFrame = Mpg123Pcm(file, false);
  ASSERT_FALSE(everyFrame.empty());
  // The encoder's lowpass byte, inside what the checksum covers.
  const size_t lame = 36 + 8 + 4 + 4 + 100 + 4;
  ASSERT_EQ(std::string(file.begin() + lame, file.begin() + lame + 4), "LAME");
  file[lame + 10] ^= 0x01;
  const Played played = Play(file);
  EXPECT_TRUE(played.tag.present);
  EXPECT_FALSE(played.tag.gapless);
  ASSERT_EQ(played.pcm.size(), everyFrame.size()) << "every frame but the tag frame";
  EXPECT_LE(LargestDifference(played.pcm, everyFrame), 2);
}

TEST(Mp3StreamTag, TheEndIsTrimmedOnlyWhereTheTagsFrameCountEnds) {
  const std::vector<uint8_t> file = LameMp3(44100, 2, 1.0, 128);
  const std::vector<size_t> offsets = FrameOffsets(file);
  const Played whole = Play(file);
  ASSERT_TRUE(whole.tag.gapless);
  ASSERT_EQ(whole.frames + 1, offsets.size());
  // One frame less than the tag counts: not the encoder's end, nothing
  // trimmed there.
  const Played shorter = Play(std::vector<uint8_t>(file.begin(), file.begin() + offsets.back()));
  EXPECT_EQ(shorter.pcm.size(),
            2 * (1152 * (whole.frames - 1) - (whole.tag.encoderDelay + kDecoderDelaySamples)));
  ASSERT_LT(whole.tag.encoderPadding - kDecoderDelaySamples, 1152) << "the last frame is trimmed";
  ASSERT_LT(shorter.pcm.size(), whole.pcm.size());
  EXPECT_TRUE(std::equal(shorter.pcm.begin(), shorter.pcm.end(), whole.pcm.begin()));
  // A frame more (the last one again): the same.
  const Played longer =
      Play(Joined(file, std::vector<uint8_t>(file.begin() + offsets.back(), file.end())));
  EXPECT_EQ(longer.frames, whole.frames + 1);
  EXPECT_EQ(longer.pcm.size(),
            2 * (1152 * (whole.frames + 1) - (whole.tag.encoderDelay + kDecoderDelaySamples)));
}

TEST(Mp3StreamRewind, ASourceThatCannotGoBackEndsTheStream) {
  const std::vector<uint8_t> file = LameMp3(22050, 1, 0.5, 48);
  MemorySource source(file);
  Mp3Stream stream;
  ASSERT_EQ(stream.Open(source), Mp3Refusal::kNone);
  std::vector<uint8_t> pcm(1 << 20);
  const uint32_t first = stream.ReadPcm(pcm.data(), static_cast<uint32_t>(pcm.size()));
  ASSERT_GT(first, 0u);
  source.refuseRewind = true;
  EXPECT_FALSE(stream.Rewind());
  EXPECT_EQ(stream.ReadPcm(pcm.data(), static_cast<uint32_t>(pcm.size())), 0u);
  source.refuseRewind = false;
  EXPECT_TRUE(stream.Rewind());
  EXPECT_EQ(stream.ReadPcm(pcm.data(), static_cast<uint32_t>(pcm.size())), first);
  // A file that no longer opens in its format ends there too.
  source.bytes = LameMp3(44100, 2, 0.5, 128);
  EXPECT_FALSE(stream.Rewind());
  EXPECT_EQ(stream.ReadPcm(pcm.data(), static_cast<uint32_t>(pcm.size())), 0u);
}

struct StartCase {
  const char* name;
  std::vector<uint8_t> bytes;
  Mp3Refusal refusal;
};

class Mp3StartTest : public ::testing::TestWithParam<StartCase> {};

// The first four bytes decide whether the player opens a file, and which of
// its two lines it prints when it does not.
TEST_P(Mp3StartTest, TheFirstHeaderIsJudgedAsThePlayerJudgesIt) {
  const StartCase& c = GetParam();
  EXPECT_EQ(JudgeMp3Start(c.bytes.data(), c.bytes.size()), c.refusal);
  const bool decoderRefuses =
      c.refusal == Mp3Refusal::kNotLayerThree || c.refusal == Mp3Refusal::kReservedSampleRate;
  EXPECT_EQ(RefusedAtHeader(c.refusal), c.refusal != Mp3Refusal::kNone && !decoderRefuses);
  MemorySource source(c.bytes);
  Mp3Stream stream;
  EXPECT_EQ(stream.Open(source), c.refusal);
  EXPECT_EQ(stream.IsOpen(), c.refusal == Mp3Refusal::kNone);
}

INSTANTIATE_TEST_SUITE_P(
    Headers, Mp3StartTest,
    ::testing::Values(
        StartCase{"Empty", {}, Mp3Refusal::kEmpty},
        StartCase{"TwoBytes", {0xFF, 0xFB}, Mp3Refusal::kShorterThanHeader},
        StartCase{"Id3v2", {'I', 'D', '3', 4, 0, 0, 0, 0, 0, 0}, Mp3Refusal::kId3v2Tag},
        StartCase{"Junk", {0x55, 0x55, 0x55, 0x55}, Mp3Refusal::kNoFrameHeader},
        StartCase{"ReservedLayer", {0xFF, 0xF9, 0x90, 0x64}, Mp3Refusal::kReservedLayer},
        StartCase{"FreeFormat", {0xFF, 0xFB, 0x00, 0x64}, Mp3Refusal::kFreeFormat},
        StartCase{"ReservedBitRate", {0xFF, 0xFB, 0xF0, 0x64}, Mp3Refusal::kReservedBitrate},
        StartCase{"LayerTwo", {0xFF, 0xFD, 0x90, 0x64}, Mp3Refusal::kNotLayerThree},
        StartCase{"LayerOne", {0xFF, 0xFF, 0x90, 0x64}, Mp3Refusal::kNotLayerThree},
        StartCase{"ReservedSampleRate", {0xFF, 0xFB, 0x9C, 0x64}, Mp3Refusal::kReservedSampleRate},
        StartCase{"LayerThree", {0xFF, 0xFB, 0x90, 0x64}, Mp3Refusal::kNone},
        // Zero-filled as the player's window is, three bytes
        // can begin a header.
        StartCase{"ThreeBytesOfAHeader", {0xFF, 0xFB, 0x90}, Mp3Refusal::kNone}),
    [](const ::testing::TestParamInfo<StartCase>& info) { return std::string(info.param.name); });

TEST(Mp3MusicPath, PathsThatDoNotFitThePlayersFieldAreRefused) {
  EXPECT_EQ(JudgeMusicPath(Path(std::string(kMusicPathUnits - 1, 'a')).c_str()), Mp3Refusal::kNone);
  EXPECT_EQ(JudgeMusicPath(Path(std::string(kMusicPathUnits, 'a')).c_str()),
            Mp3Refusal::kPathTooLong);
  EXPECT_EQ(JudgeMusicPath(nullptr), Mp3Refusal::kNone);
}

}  // namespace
}  // namespace ksound
