// Conformance: every stream of ../shared/vectors/ decoded by the ksound-decode
// tool, exactly as the music player decodes it, and compared sample for
// sample, sign included, with the output of the standard's reference decoder.
//
// Each test prints its stream's RMS difference, largest difference and PSNR.
// Accepted streams reach ISO/IEC 11172-4 full accuracy (RMS below
// 1/sqrt(12) = 0.29 LSB, no sample more than 2 LSB off), with both kernel
// sets, except three whose coded content reaches beyond the decoder's line
// limits; those reach limited accuracy (RMS below 16/sqrt(12) = 4.62 LSB):
//
// - Sub-band 31 (the top 18 lines) is never decoded: this matters
//   only in l3-si_huff, whose granules of frames 20 and 21 code all 576 lines
//   (big_values 288).
// - MPEG-2 and MPEG 2.5 drop the last scale-factor band: this
//   matters in M2L3_bitrate_22_all (granules with data above line 522) and
//   M2L3_compl24 (frames 209 and 210 code 552 and 536 big-value lines, above
//   the 540 of the 24000 Hz limit).
//
// WithoutTheLineLimitsEveryStreamIsWithinOneLsb below shows that these are
// the only causes: with the limits raised to the full spectrum, every
// stream reaches full accuracy and is within 1 LSB of its reference.
#include <gtest/gtest.h>

#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "decode_tool.h"
#include "dsp_paths.h"
#include "mp3/kl3_audio_decoder.h"

namespace ksound {

namespace {

using decode_tool::Compare;
using decode_tool::Difference;

enum class Expect {
  kAccurate,         // accepted; within the stream's bounds below
  kChannelChanges,   // l3-he_mode: ends where its frames change from one channel to two
  kRefused,          // refused at the first header, as the player refuses it
  kRefusedThenSkip,  // refused; with --skip-to-sync compared as well
};

struct Stream {
  const char* name;
  int channels;  // of the decoder's output (the first header's mode)
  Expect expect;
  // Regression bounds, above the measured values (given in the notes): RMS in
  // LSB and the largest difference.
  double rmsBound;
  int64_t largestBound;
  const char* note;
};

// ISO/IEC 11172-4 full accuracy.
constexpr double kFullRms = decode_tool::kFullAccuracyRms;
constexpr int64_t kFullLargest = 2;

const Stream kStreams[] = {
    {"l3-compl", 1, Expect::kAccurate, kFullRms, kFullLargest,
     "every block type, full bandwidth: 0.0211 RMS, 1 largest"},
    {"l3-he_32khz", 1, Expect::kAccurate, kFullRms, kFullLargest,
     "0.0587 RMS, 1 largest (0 with AVX2)"},
    {"l3-he_48khz", 1, Expect::kAccurate, kFullRms, kFullLargest,
     "0.0587 RMS, 1 largest (0 with AVX2)"},
    {"l3-hecommon", 2, Expect::kAccurate, kFullRms, kFullLargest,
     "mid/side and intensity: 0.0411 RMS, 1 largest"},
    {"l3-si", 1, Expect::kAccurate, kFullRms, kFullLargest, "0.0090 RMS, 1 largest"},
    {"l3-si_block", 1, Expect::kAccurate, kFullRms, kFullLargest,
     "block switching, mixed blocks, start and stop blocks with the mixed flag: 0.0052 RMS, 1 "
     "largest"},
    {"l3-si_huff", 1, Expect::kAccurate, 0.40, 4,
     "0.3409 RMS, 3 largest: sub-band 31 is not decoded and frames 20, 21 code all 576 lines"},
    {"M2L3_bitrate_16_all", 1, Expect::kAccurate, kFullRms, kFullLargest,
     "0.0671 RMS, 2 largest (1 with the limits raised)"},
    {"M2L3_bitrate_22_all", 1, Expect::kAccurate, 0.65, 60,
     "0.5666 RMS, 49 largest: data above line 522, the last long band, is dropped"},
    {"M2L3_compl24", 1, Expect::kAccurate, 1.45, 120,
     "1.2967 RMS, 100 largest: frames 209, 210 code lines above 540, the last long band at 24000 "
     "Hz"},
    {"l3-he_mode", 1, Expect::kChannelChanges, kFullRms, kFullLargest,
     "the single-channel frames before the first two-channel one, against the reference's"},
    {"l3-he_free", 0, Expect::kRefused, 0, 0, "free format: ParseHeader refuses bitrate index 0"},
    {"l3-sin1k0db", 2, Expect::kRefusedThenSkip, kFullRms, kFullLargest,
     "starts with zero bytes; from the first header: 0.0928 RMS, 1 largest after 2 frames of "
     "alignment"},
};

void PrintTo(const Stream& s, std::ostream* out) { *out << s.name; }

std::string PathOf(const Stream& s, const char* extension) {
  return decode_tool::VectorsDir() + "/" + s.name + extension;
}

std::string OutputOf(const Stream& s, const char* suffix) {
  return decode_tool::OutputDir("mp3_conformance") + "/" + s.name + suffix + ".raw";
}

// Samples per frame and channel of the stream's first header.
int SamplesPerFrame(const std::vector<uint8_t>& bytes) {
  FrameHeader header{};
  header.ParseHeader(bytes.data());
  return header.versionBit == 1 ? 1152 : 576;
}

void Report(const Stream& s, const char* what, const Difference& d) {
  const bool full = d.rms < decode_tool::kFullAccuracyRms && d.largest <= 2;
  const bool limited = d.rms < decode_tool::kLimitedAccuracyRms;
  std::cout << s.name << what << ": " << d.Describe() << "; "
            << (full ? "full accuracy" : (limited ? "limited accuracy" : "below limited accuracy"))
            << " (" << s.note << ")" << std::endl;
  ::testing::Test::RecordProperty(std::string(s.name) + what, d.Describe());
}

void ExpectAccuracy(const Stream& s, const Difference& d) {
  EXPECT_LT(d.rms, decode_tool::kLimitedAccuracyRms) << s.name << ": below ISO limited accuracy";
  EXPECT_LE(d.rms, s.rmsBound) << s.name;
  EXPECT_LE(d.largest, s.largestBound) << s.name;
}

// Every stream with every kernel set.
class ConformanceTest : public ::testing::TestWithParam<std::tuple<Stream, DspPath>> {
 protected:
  void SetUp() override {
    SKIP_WITHOUT_VECTORS();
    SKIP_UNSUPPORTED_DSP_PATH(std::get<1>(GetParam()));
    ASSERT_TRUE(decode_tool::FileExists(decode_tool::DecoderPath()))
        << decode_tool::DecoderPath() << " is missing: build the ksound-decode target";
    ASSERT_TRUE(decode_tool::FileExists(PathOf(std::get<0>(GetParam()), ".mp3")))
        << "vectors not found";
  }
};

TEST_P(ConformanceTest, DecodesAsTheReferenceDecoder) {
  const Stream& s = std::get<0>(GetParam());
  const char* kernels = DspPathName(std::get<1>(GetParam()));
  const std::vector<uint8_t> stream = decode_tool::ReadBytes(PathOf(s, ".mp3"));
  const std::vector<int16_t> reference = decode_tool::ReadPcm(PathOf(s, ".pcm"));
  const decode_tool::Decoded decoded = decode_tool::DecodeWithTool(
      PathOf(s, ".mp3"), OutputOf(s, (std::string("-") + kernels).c_str()), false, kernels);

  if (s.expect == Expect::kRefused || s.expect == Expect::kRefusedThenSkip) {
    EXPECT_EQ(decoded.exitCode, 2) << decoded.message;
    EXPECT_NE(decoded.message.find("first header refused"), std::string::npos) << decoded.message;
    EXPECT_TRUE(decoded.pcm.empty());
    std::cout << s.name << ": refused at the first header (" << s.note << ")" << std::endl;
    return;
  }

  ASSERT_EQ(decoded.exitCode, 0) << decoded.message;
  EXPECT_EQ(decoded.message.find("refused"), std::string::npos) << decoded.message;
  EXPECT_NE(decoded.message.find(std::string(kernels) + " kernels"), std::string::npos)
      << decoded.message;
  const std::vector<decode_tool::FrameInfo> frames = decode_tool::WalkFrames(stream);
  const size_t frameSamples = static_cast<size_t>(SamplesPerFrame(stream) * s.channels);

  if (s.expect == Expect::kChannelChanges) {
    // The player plays a stream in its first frame's format: the first
    // frame of two channels ends it, as the end of the file would. The
    // reference holds one channel per single-channel frame, so the frames
    // before it are the reference's first samples.
    size_t leading = 0;
    while (leading < frames.size() && frames[leading].header.mode == 3) ++leading;
    ASSERT_GT(leading, 0u);
    ASSERT_LT(leading, frames.size()) << "the stream changes its channels";
    ASSERT_EQ(decoded.pcm.size(), leading * frameSamples) << decoded.message;
    EXPECT_NE(decoded.message.find(std::to_string(leading) + " frames"), std::string::npos)
        << decoded.message;
    EXPECT_NE(decoded.message.find("a frame of another format begins"), std::string::npos)
        << decoded.message;
    const Difference d = Compare(decoded.pcm, reference);
    Report(s, "", d);
    EXPECT_EQ(d.samples, decoded.pcm.size());
    ExpectAccuracy(s, d);
    return;
  }

  // Every whole frame is decoded, by its own header; a frame cut by the end
  // of the file is not (l3-compl's last one).
  const size_t frameCount = decode_tool::FramesThePlayerDecodes(frames, stream.size());
  EXPECT_GE(frameCount + 1, frames.size());
  ASSERT_EQ(decoded.pcm.size(), frameCount * frameSamples) << decoded.message;
  EXPECT_NE(decoded.message.find(std::to_string(frameCount) + " frames"), std::string::npos)
      << decoded.message;

  // The reference may end one frame earlier: its decoder does not output
  // the last frame of some streams.
  ASSERT_GE(decoded.pcm.size(), reference.size());
  EXPECT_LE(decoded.pcm.size() - reference.size(), frameSamples);
  const Difference d = Compare(decoded.pcm, reference);
  Report(s, "", d);
  EXPECT_EQ(d.samples, reference.size());
  ExpectAccuracy(s, d);
}

// l3-sin1k0db begins with zero bytes: the player refuses it, the tool's
// --skip-to-sync starts at its first header (byte 215). That stream was cut
// from a longer one, and its first two frames have main_data_begin 461,
// reaching back before the start: the decoder produces one frame of silence
// for each, while the reference decoder discards such frames and
// outputs nothing for them. Dropping those two silent frames aligns the two.
TEST(ConformanceSkipToSync, SineFromItsFirstHeader) {
  SKIP_WITHOUT_VECTORS();
  const Stream& s = kStreams[sizeof kStreams / sizeof kStreams[0] - 1];
  ASSERT_STREQ(s.name, "l3-sin1k0db");
  ASSERT_TRUE(decode_tool::FileExists(decode_tool::DecoderPath())) << decode_tool::DecoderPath();
  const std::vector<int16_t> reference = decode_tool::ReadPcm(PathOf(s, ".pcm"));
  const decode_tool::Decoded decoded =
      decode_tool::DecodeWithTool(PathOf(s, ".mp3"), OutputOf(s, "-skip"), true);
  ASSERT_EQ(decoded.exitCode, 0) << decoded.message;
  EXPECT_NE(decoded.message.find("started at byte 215"), std::string::npos) << decoded.message;

  constexpr size_t kFrameSamples = 2 * 1152;
  constexpr size_t kSilentFrames = 2;
  ASSERT_GE(decoded.pcm.size(), kSilentFrames * kFrameSamples);
  for (size_t i = 0; i < kSilentFrames * kFrameSamples; ++i) ASSERT_EQ(decoded.pcm[i], 0) << i;
  EXPECT_EQ(decoded.pcm.size() - kSilentFrames * kFrameSamples, reference.size());
  const Difference d = Compare(decoded.pcm, reference, kSilentFrames * kFrameSamples);
  Report(s, " (--skip-to-sync)", d);
  EXPECT_EQ(d.samples, reference.size());
  ExpectAccuracy(s, d);
  // Without the alignment the comparison is meaningless: the reference
  // starts two frames later.
  EXPECT_GT(Compare(decoded.pcm, reference).rms, 100.0);
}

INSTANTIATE_TEST_SUITE_P(Vectors, ConformanceTest,
                         ::testing::Combine(::testing::ValuesIn(kStreams),
                                            ::testing::ValuesIn(dsp_paths::All())),
                         [](const ::testing::TestParamInfo<std::tuple<Stream, DspPath>>& info) {
                           std::string name = std::get<0>(info.param).name;
                           for (char& c : name) {
                             if (c == '-') c = '_';
                           }
                           return name + "_" + DspPathName(std::get<1>(info.param));
                         });

// The deviations beyond full accuracy come from the decoder's line limits
// alone: decoded in-process with the limits raised to the full spectrum
// (which the decoder's arrays hold), every accepted stream has full
// accuracy and is within 1 LSB of its reference at every sample.
TEST(ConformanceLimits, WithoutTheLineLimitsEveryStreamIsWithinOneLsb) {
  SKIP_WITHOUT_VECTORS();
  for (const DspPath path : dsp_paths::All()) {
    if (!DspPathSupported(path)) continue;
    SCOPED_TRACE(DspPathName(path));
    for (const Stream& s : kStreams) {
      if (s.expect != Expect::kAccurate) continue;
      std::vector<uint8_t> stream = decode_tool::ReadBytes(PathOf(s, ".mp3"));
      const std::vector<int16_t> reference = decode_tool::ReadPcm(PathOf(s, ".pcm"));
      ASSERT_FALSE(stream.empty()) << s.name;
      const size_t size = stream.size();
      stream.resize(size + 2048, 0);  // the last frame is readable with room to spare
      auto decoder = std::make_unique<KL3AudioDecoder>();
      FrameHeader header{};
      const int32_t length = header.ParseHeader(stream.data());
      ASSERT_EQ(decoder->Setup(header, length), 1) << s.name;
      decoder->dsp = &DspKernelsFor(path);
      decode_tool::DecodeWholeSpectrum(*decoder);
      std::vector<int16_t> pcm;
      int16_t frame[2304];
      for (size_t at = 0; at + static_cast<size_t>(length) <= size;) {
        DecodeResult result{0, 0};
        std::memset(frame, 0, sizeof frame);
        decoder->DecodeFrame(result, stream.data() + at, frame);
        ASSERT_GT(result.consumed, 0) << s.name << " at " << at;
        pcm.insert(pcm.end(), frame, frame + result.produced / 2);
        at += static_cast<size_t>(result.consumed);
      }
      const Difference d = Compare(pcm, reference);
      std::cout << s.name << " without the line limits, " << DspPathName(path)
                << " kernels: " << d.Describe() << std::endl;
      EXPECT_EQ(d.samples, reference.size()) << s.name;
      EXPECT_LE(d.largest, 1) << s.name;
      EXPECT_LT(d.rms, kFullRms) << s.name;
    }
  }
}

}  // namespace

}  // namespace ksound
