// How long ksound-play expects a music file to be heard.
#include "mp3_scan.h"

#include <gtest/gtest.h>

#include <vector>

#include "demo_files.h"

namespace {

using ksound_play::MeasureMp3;

// A Layer III frame of the given header bytes, filled to its length.
void AppendFrame(std::vector<uint8_t>& bytes, uint8_t b1, uint8_t b2, uint8_t b3, size_t length) {
  const size_t start = bytes.size();
  bytes.resize(start + length, 0);
  bytes[start] = 0xFF;
  bytes[start + 1] = b1;
  bytes[start + 2] = b2;
  bytes[start + 3] = b3;
}

TEST(Mp3Scan, CountsFramesOfEachVersion) {
  struct Case {
    const char* what;
    uint8_t b1, b2, b3;
    size_t length;
    uint32_t rate, channels, samples;
  };
  const Case cases[] = {
      // MPEG-1, 128 kbit/s, 44100 Hz: 144000 * 128 / 44100 = 417 bytes.
      {"MPEG-1 stereo", 0xFB, 0x90, 0x00, 417, 44100, 2, 1152},
      // with the padding bit: 418.
      {"MPEG-1 padded", 0xFB, 0x92, 0x00, 418, 44100, 2, 1152},
      // MPEG-2, 64 kbit/s, 22050 Hz, mono: 72000 * 64 / 22050 = 208.
      {"MPEG-2 mono", 0xF3, 0x80, 0xC0, 208, 22050, 1, 576},
      // MPEG 2.5, 32 kbit/s, 11025 Hz: 72000 * 32 / 11025 = 208.
      {"MPEG 2.5", 0xE3, 0x40, 0x00, 208, 11025, 2, 576},
  };
  for (const Case& item : cases) {
    SCOPED_TRACE(item.what);
    std::vector<uint8_t> bytes;
    for (int i = 0; i < 10; ++i) AppendFrame(bytes, item.b1, item.b2, item.b3, item.length);
    const ksound_play::Mp3Length length = MeasureMp3(bytes.data(), bytes.size());
    EXPECT_EQ(length.frames, 10u);
    EXPECT_EQ(length.sampleRate, item.rate);
    EXPECT_EQ(length.channels, item.channels);
    EXPECT_DOUBLE_EQ(length.seconds, 10.0 * item.samples / item.rate);
  }
}

TEST(Mp3Scan, StopsAtTheFirstNonFrame) {
  std::vector<uint8_t> bytes;
  for (int i = 0; i < 3; ++i) AppendFrame(bytes, 0xFB, 0x90, 0x00, 417);
  bytes.insert(bytes.end(), 500, 0x55);
  AppendFrame(bytes, 0xFB, 0x90, 0x00, 417);
  EXPECT_EQ(MeasureMp3(bytes.data(), bytes.size()).frames, 3u);
}

// The player reads a frame header at byte 0 and nowhere else, so a file
// that begins with an ID3v2 tag plays nothing: measured as it plays.
TEST(Mp3Scan, AnId3TagIsNoFrame) {
  std::vector<uint8_t> bytes = {'I', 'D', '3', 3, 0, 0, 0, 0, 1, 0};  // 128-byte tag
  bytes.resize(10 + 128, 0);
  for (int i = 0; i < 3; ++i) AppendFrame(bytes, 0xFB, 0x90, 0x00, 417);
  EXPECT_EQ(MeasureMp3(bytes.data(), bytes.size()).frames, 0u);
}

TEST(Mp3Scan, FindsNothingInWhatIsNoLayerThree) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  const Case cases[] = {
      {"empty", {}},
      {"three bytes", {0xFF, 0xFB, 0x90}},
      {"Layer II", {0xFF, 0xFD, 0x90, 0x00}},
      {"free bit rate", {0xFF, 0xFB, 0x00, 0x00}},
      {"bad bit rate", {0xFF, 0xFB, 0xF0, 0x00}},
      {"reserved sample rate", {0xFF, 0xFB, 0x9C, 0x00}},
      {"reserved version", {0xFF, 0xEB, 0x90, 0x00}},
      {"a truncated ID3 tag", {'I', 'D', '3', 3, 0, 0, 0x7F, 0x7F, 0x7F, 0x7F}},
      {"text", {'R', 'I', 'F', 'F', 0, 0, 0, 0}},
  };
  for (const Case& item : cases) {
    SCOPED_TRACE(item.what);
    const ksound_play::Mp3Length length = MeasureMp3(item.bytes.data(), item.bytes.size());
    EXPECT_EQ(length.frames, 0u);
    EXPECT_EQ(length.seconds, 0.0);
  }
}

TEST(Mp3Scan, TheDemoTracksLastTheirEightSeconds) {
  SKIP_WITHOUT_DEMO();
  struct Case {
    const char* name;
    uint32_t rate, channels;
  };
  const Case cases[] = {{"calm.mp3", 44100, 2}, {"tense.mp3", 22050, 1}};
  for (const Case& item : cases) {
    SCOPED_TRACE(item.name);
    ksound_play::Mp3Length length;
    ASSERT_TRUE(ksound_play::MeasureMp3File(DemoFile(item.name), length));
    EXPECT_EQ(length.sampleRate, item.rate);
    EXPECT_EQ(length.channels, item.channels);
    // lame adds its encoder delay and pads the last frame.
    EXPECT_GE(length.seconds, 8.0);
    EXPECT_LT(length.seconds, 8.1);
  }
  ksound_play::Mp3Length none;
  EXPECT_FALSE(ksound_play::MeasureMp3File(DemoFile("no-such.mp3"), none));
}

TEST(Mp3Scan, MusicIsHeardOneStreamHalfLate) {
  // Halves of 78 * 4608 / 2 bytes at 44100 Hz stereo, 10 * 4608 at 22050 Hz
  // mono.
  EXPECT_DOUBLE_EQ(ksound_play::StreamLatencySeconds(44100, 2), 179712.0 / 176400);
  EXPECT_DOUBLE_EQ(ksound_play::StreamLatencySeconds(22050, 1), 46080.0 / 44100);
  EXPECT_DOUBLE_EQ(ksound_play::StreamLatencySeconds(0, 2), 0);
}

TEST(Mp3Scan, APlayedOnceTrackStopsOnceItsLastHalfHasBeenHeard) {
  // At 44100 Hz stereo a half of the stream buffer holds 44928 frames; the
  // first half to play is the silent one.
  struct Case {
    uint64_t samples;
    int halves;  // the stop, in halves from the start
  };
  const Case cases[] = {{0, 1},                              // nothing but the silent half
                        {1, 2},     {44927, 2}, {44928, 2},  // a half, in part or whole
                        {44929, 3}, {89855, 3}, {89856, 3},  // one frame past a half
                        {89857, 4}, {354816, 9}};
  const double half = ksound_play::StreamLatencySeconds(44100, 2);
  for (const Case& item : cases) {
    SCOPED_TRACE(item.samples);
    ksound_play::Mp3Length length;
    length.samples = item.samples;
    length.sampleRate = 44100;
    length.channels = 2;
    length.seconds = static_cast<double>(item.samples) / 44100;
    const double end = ksound_play::PlayedOnceEndSeconds(length);
    EXPECT_DOUBLE_EQ(end, item.halves * half);
    // Never before the track has been heard to its end.
    EXPECT_GE(end, half + length.seconds);
  }
  EXPECT_EQ(ksound_play::PlayedOnceEndSeconds(ksound_play::Mp3Length()), 0);
}

}  // namespace
