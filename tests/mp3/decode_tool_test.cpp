// The ksound-decode tool's interface (issue 8): OUTPUT ending in .wav gets a
// WAV file, any other OUTPUT raw signed 16-bit little-endian PCM ("-" for
// standard output), one line with the format and the frame count on standard
// error, a non-zero exit when the first header is refused, and
// --skip-to-sync for streams that begin with other bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "decode_tool.h"
#include "mp3/dsp_kernels.h"

namespace ksound {

namespace {

using decode_tool::Quote;

uint32_t Le(const std::vector<uint8_t>& b, size_t at, int bytes) {
  uint32_t v = 0;
  for (int i = 0; i < bytes; ++i) v |= static_cast<uint32_t>(b[at + i]) << (8 * i);
  return v;
}

class DecodeToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SKIP_WITHOUT_VECTORS();
    ASSERT_TRUE(decode_tool::FileExists(decode_tool::DecoderPath())) << decode_tool::DecoderPath();
  }
  std::string Vector(const char* name) { return decode_tool::VectorsDir() + "/" + name + ".mp3"; }
  std::string Out(const std::string& name) {
    return decode_tool::OutputDir("mp3_decode_tool") + "/" + name;
  }
};

TEST_F(DecodeToolTest, WavRawAndStandardOutputCarryTheSamePcm) {
  const decode_tool::Decoded raw =
      decode_tool::DecodeWithTool(Vector("l3-hecommon"), Out("hecommon.raw"));
  ASSERT_EQ(raw.exitCode, 0) << raw.message;
  // One line: version, rate, channels, bits, frames, the decoder's kernels.
  EXPECT_EQ(
      raw.message,
      std::string("ksound-decode: MPEG-1 Layer III, 44100 Hz, 2 channels, 16 bits; 30 frames, "
                  "138240 bytes of PCM; ") +
          DspPathName(ChooseDspPath()) + " kernels\n");
  ASSERT_EQ(raw.pcm.size(), 138240u / 2);

  const std::string wavPath = Out("hecommon.wav");
  ASSERT_EQ(decode_tool::Run(decode_tool::DecoderCommand() + " " + Quote(Vector("l3-hecommon")) +
                             " " + Quote(wavPath) + " 2>/dev/null"),
            0);
  const std::vector<uint8_t> wav = decode_tool::ReadBytes(wavPath);
  ASSERT_EQ(wav.size(), 44u + 138240u);
  EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
  EXPECT_EQ(Le(wav, 4, 4), 36u + 138240u);
  EXPECT_EQ(std::string(wav.begin() + 8, wav.begin() + 16), "WAVEfmt ");
  EXPECT_EQ(Le(wav, 16, 4), 16u);
  EXPECT_EQ(Le(wav, 20, 2), 1u);       // PCM
  EXPECT_EQ(Le(wav, 22, 2), 2u);       // channels
  EXPECT_EQ(Le(wav, 24, 4), 44100u);   // rate
  EXPECT_EQ(Le(wav, 28, 4), 176400u);  // bytes per second
  EXPECT_EQ(Le(wav, 32, 2), 4u);       // block align
  EXPECT_EQ(Le(wav, 34, 2), 16u);
  EXPECT_EQ(std::string(wav.begin() + 36, wav.begin() + 40), "data");
  EXPECT_EQ(Le(wav, 40, 4), 138240u);
  const std::vector<uint8_t> rawBytes = decode_tool::ReadBytes(Out("hecommon.raw"));
  EXPECT_TRUE(std::equal(rawBytes.begin(), rawBytes.end(), wav.begin() + 44));

  const std::string piped = Out("hecommon.stdout");
  ASSERT_EQ(decode_tool::Run(decode_tool::DecoderCommand() + " " + Quote(Vector("l3-hecommon")) +
                             " - > " + Quote(piped) + " 2>/dev/null"),
            0);
  EXPECT_EQ(decode_tool::ReadBytes(piped), rawBytes);
}

TEST_F(DecodeToolTest, RefusedFirstHeaderExitsNonZero) {
  for (const char* name : {"l3-he_free", "l3-sin1k0db"}) {
    const decode_tool::Decoded d =
        decode_tool::DecodeWithTool(Vector(name), Out(std::string(name) + ".raw"));
    EXPECT_EQ(d.exitCode, 2) << name;
    EXPECT_NE(d.message.find("first header refused"), std::string::npos) << d.message;
  }
  // Not a file at all, and a wrong command line.
  EXPECT_EQ(decode_tool::DecodeWithTool(Out("no-such-file.mp3"), Out("none.raw")).exitCode, 2);
  EXPECT_EQ(decode_tool::Run(decode_tool::DecoderCommand() + " only-one-argument 2>/dev/null"), 1);
  EXPECT_EQ(decode_tool::Run(decode_tool::DecoderCommand() + " --bogus a b 2>/dev/null"), 1);
}

TEST_F(DecodeToolTest, SkipToSyncStartsAtTheFirstHeader) {
  const decode_tool::Decoded d =
      decode_tool::DecodeWithTool(Vector("l3-sin1k0db"), Out("sin-skip.raw"), true);
  ASSERT_EQ(d.exitCode, 0) << d.message;
  EXPECT_NE(d.message.find("2 channels"), std::string::npos) << d.message;
  EXPECT_NE(d.message.find("started at byte 215"), std::string::npos) << d.message;
  // A stream that starts with its header is decoded the same with the option.
  const decode_tool::Decoded plain = decode_tool::DecodeWithTool(Vector("l3-si"), Out("si.raw"));
  const decode_tool::Decoded skipped =
      decode_tool::DecodeWithTool(Vector("l3-si"), Out("si-skip.raw"), true);
  ASSERT_EQ(plain.exitCode, 0);
  ASSERT_EQ(skipped.exitCode, 0);
  EXPECT_EQ(plain.pcm, skipped.pcm);
  EXPECT_EQ(plain.message, skipped.message);
}

// A file cut in the middle of a frame: the player decodes while at least the
// first frame's length is left, reading the cut frame's missing bytes from
// its zeroed window, and the tool does the same.
TEST_F(DecodeToolTest, CutFileEndsLikeThePlayer) {
  const std::vector<uint8_t> whole = decode_tool::ReadBytes(Vector("l3-si"));
  ASSERT_GT(whole.size(), 5000u);
  const std::string cutPath = Out("si-cut.mp3");
  {
    std::ofstream cut(cutPath, std::ios::binary);
    cut.write(reinterpret_cast<const char*>(whole.data()), 5000);
  }
  const decode_tool::Decoded d = decode_tool::DecodeWithTool(cutPath, Out("si-cut.raw"));
  ASSERT_EQ(d.exitCode, 0) << d.message;
  const std::vector<decode_tool::FrameInfo> frames = decode_tool::WalkFrames(whole);
  size_t expected = 0;
  const size_t minimum = static_cast<size_t>(frames[0].length - frames[0].header.paddingBit);
  for (const decode_tool::FrameInfo& f : frames) {
    if (f.offset >= 5000 || 5000 - f.offset < minimum) break;
    ++expected;
  }
  EXPECT_EQ(d.pcm.size(), expected * 1152) << d.message;
}

}  // namespace

}  // namespace ksound
