// How long the tools find that a music file plays, and where and why it
// ends, from the file as the player reads it.
#include "mp3_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "demo_files.h"
#include "tool_process.h"

namespace {

// A Layer III frame of the given header bytes, silent, filled to its length.
void AppendFrame(std::vector<uint8_t>& bytes, uint8_t b1, uint8_t b2, uint8_t b3, size_t length) {
  const size_t start = bytes.size();
  bytes.resize(start + length, 0);
  bytes[start] = 0xFF;
  bytes[start + 1] = b1;
  bytes[start + 2] = b2;
  bytes[start + 3] = b3;
}

ksound::Mp3StreamLength Measure(const std::vector<uint8_t>& bytes) {
  const ScratchFolder scratch;
  const std::string path =
      WriteTextFile(scratch.Path() + "music.mp3", std::string(bytes.begin(), bytes.end()));
  ksound::Mp3StreamLength length;
  EXPECT_TRUE(ksound_tools::MeasureMp3File(path, length));
  return length;
}

TEST(Mp3File, CountsTheFramesOfEachVersion) {
  struct Case {
    const char* what;
    uint8_t b1, b2, b3;
    size_t length;
    int32_t rate, channels, samples;
    const char* described;
  };
  const Case cases[] = {
      // MPEG-1, 128 kbit/s, 44100 Hz: 144000 * 128 / 44100 = 417 bytes.
      {"MPEG-1 stereo", 0xFB, 0x90, 0x00, 417, 44100, 2, 1152,
       "MPEG-1 Layer III, 44100 Hz, 2 channels"},
      // with the padding bit: 418.
      {"MPEG-1 padded", 0xFB, 0x92, 0x00, 418, 44100, 2, 1152,
       "MPEG-1 Layer III, 44100 Hz, 2 channels"},
      // MPEG-2, 64 kbit/s, 22050 Hz, mono: 72000 * 64 / 22050 = 208.
      {"MPEG-2 mono", 0xF3, 0x80, 0xC0, 208, 22050, 1, 576,
       "MPEG-2 Layer III, 22050 Hz, 1 channel"},
      // MPEG 2.5, 32 kbit/s, 11025 Hz: 72000 * 32 / 11025 = 208.
      {"MPEG 2.5", 0xE3, 0x40, 0x00, 208, 11025, 2, 576,
       "MPEG 2.5 Layer III, 11025 Hz, 2 channels"},
  };
  for (const Case& item : cases) {
    SCOPED_TRACE(item.what);
    std::vector<uint8_t> bytes;
    for (int i = 0; i < 10; ++i) AppendFrame(bytes, item.b1, item.b2, item.b3, item.length);
    const ksound::Mp3StreamLength length = Measure(bytes);
    EXPECT_EQ(length.refusal, ksound::Mp3Refusal::kNone);
    EXPECT_EQ(length.frames, 10u);
    EXPECT_EQ(length.format.sampleRate, item.rate);
    EXPECT_EQ(length.format.channels, item.channels);
    EXPECT_DOUBLE_EQ(length.Seconds(), 10.0 * item.samples / item.rate);
    EXPECT_EQ(length.end.reason, ksound::Mp3EndReason::kEndOfFile);
    EXPECT_EQ(ksound_tools::DescribeFormat(length.format), item.described);
  }
}

TEST(Mp3File, SaysWhereAndWhyTheStreamEnds) {
  std::vector<uint8_t> bytes;
  for (int i = 0; i < 3; ++i) AppendFrame(bytes, 0xFB, 0x90, 0x00, 417);
  std::vector<uint8_t> junk = bytes;
  junk.insert(junk.end(), 500, 0x55);
  AppendFrame(junk, 0xFB, 0x90, 0x00, 417);
  const ksound::Mp3StreamLength broken = Measure(junk);
  EXPECT_EQ(broken.frames, 3u);
  EXPECT_EQ(broken.end.reason, ksound::Mp3EndReason::kNotAFrame);
  EXPECT_EQ(broken.end.offset, 3u * 417u);

  // Another sampling rate joined on: MPEG-1 at 32000 Hz, 128 kbit/s.
  std::vector<uint8_t> joined = bytes;
  AppendFrame(joined, 0xFB, 0x98, 0x00, 576);
  const ksound::Mp3StreamLength changed = Measure(joined);
  EXPECT_EQ(changed.frames, 3u);
  EXPECT_EQ(changed.end.reason, ksound::Mp3EndReason::kFormatChange);
  EXPECT_EQ(changed.end.offset, 3u * 417u);
  EXPECT_EQ(ksound_tools::DescribeFormat(changed.end.next),
            "MPEG-1 Layer III, 32000 Hz, 2 channels");
}

// The player reads a frame header at byte 0 and nowhere else, so a file
// that begins with an ID3v2 tag does not open.
TEST(Mp3File, WhatThePlayerDoesNotOpenPlaysNothing) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    ksound::Mp3Refusal refusal;
  };
  std::vector<uint8_t> tagged = {'I', 'D', '3', 3, 0, 0, 0, 0, 1, 0};  // a 128-byte tag
  tagged.resize(10 + 128, 0);
  for (int i = 0; i < 3; ++i) AppendFrame(tagged, 0xFB, 0x90, 0x00, 417);
  const Case cases[] = {
      {"an ID3v2 tag", tagged, ksound::Mp3Refusal::kId3v2Tag},
      {"empty", {}, ksound::Mp3Refusal::kEmpty},
      {"Layer II", {0xFF, 0xFD, 0x90, 0x00}, ksound::Mp3Refusal::kNotLayerThree},
      {"free bit rate", {0xFF, 0xFB, 0x00, 0x00}, ksound::Mp3Refusal::kFreeFormat},
      {"text", {'R', 'I', 'F', 'F', 0, 0, 0, 0}, ksound::Mp3Refusal::kNoFrameHeader},
  };
  for (const Case& item : cases) {
    SCOPED_TRACE(item.what);
    const ksound::Mp3StreamLength length = Measure(item.bytes);
    EXPECT_EQ(length.refusal, item.refusal);
    EXPECT_EQ(length.frames, 0u);
    EXPECT_EQ(length.Seconds(), 0.0);
  }
}

TEST(Mp3File, TheDemoTracksLastTheirEightSeconds) {
  SKIP_WITHOUT_DEMO();
  struct Case {
    const char* name;
    int32_t rate, channels;
  };
  const Case cases[] = {{"calm.mp3", 44100, 2}, {"tense.mp3", 22050, 1}};
  for (const Case& item : cases) {
    SCOPED_TRACE(item.name);
    ksound::Mp3StreamLength length;
    ASSERT_TRUE(ksound_tools::MeasureMp3File(DemoFile(item.name), length));
    EXPECT_EQ(length.format.sampleRate, item.rate);
    EXPECT_EQ(length.format.channels, item.channels);
    // Encoded without LAME's tag: the encoder's delay and the padding of the
    // last frame are heard too.
    EXPECT_FALSE(length.tag.present);
    EXPECT_GE(length.Seconds(), 8.0);
    EXPECT_LT(length.Seconds(), 8.1);
  }
  ksound::Mp3StreamLength none;
  EXPECT_FALSE(ksound_tools::MeasureMp3File(DemoFile("no-such.mp3"), none));
}

}  // namespace
