// MPEG-1 short and mixed blocks at the top of the spectrum. Their lines are
// coded band by band and, within a band, window after window, so the last
// 18 lines of the coded order are the top of window 2 (sub-bands 29 to 31 of
// that window), not sub-band 31. Each window keeps everything below its
// sub-band 31, which the decoder leaves out as it does for long blocks.
//
// Shown on frames written line by line (short and mixed blocks, content in
// every window up to sub-band 30) and on lame's short blocks (noise bursts
// encoded with -V0, low-passed inside sub-band 29 so that sub-band 31 stays
// empty), decoded by ksound-decode and compared with mpg123 and ffmpeg as
// black boxes, which agree with each other to about 0.03 LSB RMS there.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "decode_tool.h"
#include "dsp_paths.h"
#include "mp3/kl3_audio_decoder.h"
#include "support/stereo_frame_writer.h"

namespace ksound {

namespace {

using decode_tool::Quote;

constexpr int kSubband31 = 31 * kLinesPerSubband;  // first interleaved line of sub-band 31
constexpr int kCodedLineLimitBefore = 558;         // the coded-order cut short blocks once had

std::string Dir() { return decode_tool::OutputDir("mp3_short_blocks"); }

// The programs the tests run, and the decoder tool, or why not.
void ExpectTools() {
  std::string missing;
  for (const char* program : {"sox", "lame", "ffmpeg", "mpg123"}) {
    if (!decode_tool::HaveProgram(program)) missing += std::string(" ") + program;
  }
  ASSERT_TRUE(missing.empty()) << "missing programs:" << missing;
  ASSERT_TRUE(decode_tool::FileExists(decode_tool::DecoderPath())) << decode_tool::DecoderPath();
}

// mpg123's and ffmpeg's decodes of a file, raw 16-bit PCM, into files of
// the caller's kernel set (the sets' tests run in parallel).
std::vector<int16_t> Mpg123Pcm(const std::string& mp3, const char* kernels) {
  const std::string raw = mp3 + "." + kernels + ".mpg123.raw";
  EXPECT_EQ(decode_tool::Run("mpg123 -q -s " + Quote(mp3) + " > " + Quote(raw) + " 2>/dev/null"),
            0);
  return decode_tool::ReadPcm(raw);
}

std::vector<int16_t> FfmpegPcm(const std::string& mp3, const char* kernels) {
  const std::string raw = mp3 + "." + kernels + ".ffmpeg.raw";
  EXPECT_EQ(decode_tool::Run("ffmpeg -nostdin -v error -y -i " + Quote(mp3) +
                             " -f s16le -acodec pcm_s16le " + Quote(raw)),
            0);
  return decode_tool::ReadPcm(raw);
}

// ISO/IEC 11172-4 full accuracy of ours against a reference, over the
// samples ours has (the player leaves a VBR file's short last frames).
void ExpectFullAccuracy(const std::vector<int16_t>& ours, const std::vector<int16_t>& reference,
                        const std::string& what) {
  const decode_tool::Difference d = decode_tool::Compare(ours, reference);
  std::cout << what << ": " << d.Describe() << std::endl;
  EXPECT_GT(d.samples, 0u) << what;
  EXPECT_EQ(d.samples, ours.size()) << what;
  EXPECT_LT(d.rms, decode_tool::kFullAccuracyRms) << what << ": " << d.Describe();
  EXPECT_LE(d.largest, 2) << what << ": " << d.Describe();
}

// The stream decoded in this process, frame by frame as the player does,
// with the short-block limits of the coded order set to `shortLimit`.
std::vector<int16_t> DecodeWithShortLimit(const std::string& mp3, int32_t shortLimit) {
  decode_tool::InProcessStream stream = decode_tool::OpenInProcess(mp3);
  std::vector<int16_t> pcm;
  EXPECT_EQ(stream.setUp, 1) << mp3;
  if (stream.setUp != 1) return pcm;
  KL3AudioDecoder& decoder = *stream.decoder;
  decoder.shortBigValueLineLimit = shortLimit;
  decoder.shortLineLimit = shortLimit;
  int16_t frame[2304];
  for (const decode_tool::FrameInfo& info : decode_tool::WalkFrames(stream.bytes)) {
    if (info.offset + static_cast<size_t>(info.length) > stream.size) break;
    DecodeResult result{0, 0};
    decoder.DecodeFrame(result, stream.bytes.data() + info.offset, frame);
    if (result.consumed < 1) break;
    pcm.insert(pcm.end(), frame, frame + result.produced / 2);
  }
  return pcm;
}

class WrittenBlocksTest : public ::testing::TestWithParam<std::tuple<BlockKind, DspPath>> {
 protected:
  void SetUp() override {
    SKIP_UNSUPPORTED_DSP_PATH(std::get<1>(GetParam()));
    ExpectTools();
  }
};

// 24 MPEG-1 joint-stereo frames (44100 Hz, no stereo coding), both channels
// short or mixed blocks of random values -1, 0, 1 on every line below
// sub-band 31 of each window.
TEST_P(WrittenBlocksTest, EveryWindowKeepsItsLinesBelowSubband31) {
  const BlockKind kind = std::get<0>(GetParam());
  const char* kernels = DspPathName(std::get<1>(GetParam()));
  const std::vector<LinePlace> places = PlaceLines(false, kind);
  ASSERT_EQ(places.size(), static_cast<size_t>(kGranuleLines));
  std::mt19937 random(kind == BlockKind::kShort ? 25 : 26);
  ChannelContent channels[2];
  int pastTheOldCut = 0;
  for (int ch = 0; ch < 2; ++ch) {
    channels[ch].kind = kind;
    channels[ch].global_gain = ch == 0 ? 190 : 186;
    for (int i = 0; i < kGranuleLines; ++i) {
      if (places[i].line >= kSubband31) continue;
      channels[ch].values[i] = static_cast<int8_t>(static_cast<int>(random() % 3) - 1);
      if (i >= kCodedLineLimitBefore && channels[ch].values[i] != 0) ++pastTheOldCut;
    }
  }
  ASSERT_GT(pastTheOldCut, 8) << "content in window 2 at the top of the coded order";

  const std::string name = kind == BlockKind::kShort ? "short" : "mixed";
  // Each kernel set's test writes its own file: they run in parallel.
  const std::string mp3 = Dir() + "/written-" + name + "-" + kernels + ".mp3";
  {
    const std::vector<uint8_t> frame = ComposeFrame(JointStereoFrame(false, 0, channels), 0);
    std::FILE* file = std::fopen(mp3.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    for (int n = 0; n < 24; ++n) std::fwrite(frame.data(), 1, frame.size(), file);
    std::fclose(file);
  }
  const decode_tool::Decoded ours = decode_tool::DecodeWithTool(mp3, mp3 + ".raw", false, kernels);
  ASSERT_EQ(ours.exitCode, 0) << ours.message;
  ASSERT_EQ(ours.pcm.size(), 24u * 2304u) << ours.message;
  ExpectFullAccuracy(ours.pcm, Mpg123Pcm(mp3, kernels), name + " blocks against mpg123");
  ExpectFullAccuracy(ours.pcm, FfmpegPcm(mp3, kernels), name + " blocks against ffmpeg");
}

INSTANTIATE_TEST_SUITE_P(Blocks, WrittenBlocksTest,
                         ::testing::Combine(::testing::Values(BlockKind::kShort, BlockKind::kMixed),
                                            ::testing::ValuesIn(dsp_paths::All())),
                         [](const ::testing::TestParamInfo<std::tuple<BlockKind, DspPath>>& info) {
                           return std::string(std::get<0>(info.param) == BlockKind::kShort
                                                  ? "short"
                                                  : "mixed") +
                                  "_" + DspPathName(std::get<1>(info.param));
                         });

class LameShortBlocksTest : public ::testing::TestWithParam<DspPath> {
 protected:
  void SetUp() override {
    SKIP_UNSUPPORTED_DSP_PATH(GetParam());
    ExpectTools();
  }
};

// lame -V0 on noise bursts, castanets-like: most granules at the bursts are
// short blocks, and lame codes their windows up to the low-pass, in
// sub-band 29.
TEST_P(LameShortBlocksTest, MatchMpg123AndFfmpeg) {
  const char* kernels = DspPathName(GetParam());
  for (const int rate : {44100, 48000}) {
    SCOPED_TRACE(rate);
    const int cut = rate * 59 / 128;  // the middle of sub-band 29
    const std::string base = Dir() + "/bursts-" + std::to_string(rate);
    ASSERT_TRUE(decode_tool::EnsureFile(
        base + ".wav", "sox -R -n -r " + std::to_string(rate) +
                           " -c 2 %OUT% synth 0.012 whitenoise gain -12 fade q 0.0005 0.012 "
                           "0.011 pad 0 0.15 repeat 30 sinc -" +
                           std::to_string(cut) + " gain -n -3 2>/dev/null"));
    char khz[16];
    std::snprintf(khz, sizeof khz, "%g", rate / 1000.0);
    const std::string mp3 = base + ".mp3";
    ASSERT_TRUE(decode_tool::EnsureFile(mp3, std::string("lame -t --quiet -V 0 --resample ") + khz +
                                                 " " + Quote(base + ".wav") + " %OUT%"));
    const std::vector<int16_t> mpg123 = Mpg123Pcm(mp3, kernels);
    const std::vector<int16_t> ffmpeg = FfmpegPcm(mp3, kernels);
    const decode_tool::Difference references = decode_tool::Compare(mpg123, ffmpeg);
    EXPECT_LT(references.rms, 0.1) << "mpg123 against ffmpeg: " << references.Describe();

    const decode_tool::Decoded ours =
        decode_tool::DecodeWithTool(mp3, mp3 + "." + kernels + ".raw", false, kernels);
    ASSERT_EQ(ours.exitCode, 0) << ours.message;
    ExpectFullAccuracy(ours.pcm, mpg123, "lame -V0 bursts against mpg123");
    ExpectFullAccuracy(ours.pcm, ffmpeg, "lame -V0 bursts against ffmpeg");

    // The material needs what is tested: cut at the old limit of the coded
    // order, window 2 loses its top and the decode moves far from mpg123's.
    const decode_tool::Difference cut558 =
        decode_tool::Compare(DecodeWithShortLimit(mp3, kCodedLineLimitBefore), mpg123);
    EXPECT_GT(cut558.rms, 20.0) << "short blocks cut at line 558: " << cut558.Describe();
  }
}

INSTANTIATE_TEST_SUITE_P(Kernels, LameShortBlocksTest, ::testing::ValuesIn(dsp_paths::All()),
                         [](const ::testing::TestParamInfo<DspPath>& info) {
                           return std::string(DspPathName(info.param));
                         });

}  // namespace

}  // namespace ksound
