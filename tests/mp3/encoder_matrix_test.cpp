// Real encoders' output: test signals made at test time (sox tone sweeps and
// noise, espeak-ng speech), encoded with lame at all nine sampling rates
// (MPEG-1 32000/44100/48000, MPEG-2 16000/22050/24000, MPEG 2.5
// 8000/11025/12000 Hz), in mono, stereo and joint stereo, CBR and VBR, then
// decoded by ksound-decode and by an independent decoder and compared sample
// for sample, sign included.
//
// The files go to tests/mp3_encoders/ of the build tree and are made once:
// their names hold every parameter, so a later run (or another test process
// that wants the same signal) reuses them.
//
// The independent decoder is ffmpeg, except at 24000 Hz: ffmpeg's band table
// for MPEG-2 24000 Hz has long bands 17 and 18 of 52 and 64 lines where ISO/IEC
// 13818-3 has 54 and 62 (band 17 ends at line 330 instead of 332), so when
// lame places a Huffman region boundary there ffmpeg decodes the rest of the
// granule with the wrong tables (errors of thousands of LSB), and the two
// lines 330, 331 get the wrong scale factor otherwise. mpg123 follows the
// standard's table (so do this decoder and the conformance stream
// M2L3_compl24), and is the reference at that rate.
//
// Signals are low-passed at 3/8 of the sampling rate (75% of the audio band)
// before encoding. The decoder never decodes sub-band 31, nor, in MPEG-2 and
// MPEG 2.5, the last scale-factor band: the lowest of these cuts is
// 86% of the band (the short-block limit at 8000 Hz, 498 of 576 lines), so
// the signals carry nothing where the two decoders are meant to differ. (At
// 8000 Hz lame keeps content up to the band edge: full-band noise differs
// there by about 37 LSB RMS, all of it above line 558.)
//
// Threshold: ISO/IEC 11172-4 full accuracy against the other decoder, RMS
// difference below 1/sqrt(12) = 0.29 LSB and no sample more than 2 LSB
// off. Both decoders round to the nearest integer, so what is left is the
// single-precision arithmetic of each and the odd quantised value lame
// leaves above the line limits: all 54 cases measure 0.015..0.13 LSB RMS,
// largest 1. A decoding fault (a wrong table, sign, window or stereo step)
// costs tens of LSB or more.
#include <gtest/gtest.h>

#include <cstdio>
#include <iostream>
#include <string>
#include <tuple>
#include <vector>

#include "decode_tool.h"
#include "dsp_paths.h"

namespace ksound {

namespace {

using decode_tool::Quote;

constexpr double kRmsThreshold = decode_tool::kFullAccuracyRms;
constexpr int64_t kLargestThreshold = 2;
constexpr double kSeconds = 1.5;

enum class Signal { kSweep, kNoise, kSpeech };
enum class Mode { kMono, kStereo, kJoint };

struct EncoderCase {
  int rate;
  Mode mode;
  bool vbr;
  Signal signal;
};

const char* SignalName(Signal s) {
  switch (s) {
    case Signal::kSweep:
      return "sweep";
    case Signal::kNoise:
      return "noise";
    default:
      return "speech";
  }
}

const char* ModeName(Mode m) {
  switch (m) {
    case Mode::kMono:
      return "mono";
    case Mode::kStereo:
      return "stereo";
    default:
      return "joint";
  }
}

int Channels(Mode m) { return m == Mode::kMono ? 1 : 2; }

std::string CaseName(const EncoderCase& c) {
  return std::to_string(c.rate) + "_" + ModeName(c.mode) + "_" + (c.vbr ? "vbr" : "cbr") + "_" +
         SignalName(c.signal);
}

void PrintTo(const EncoderCase& c, std::ostream* out) { *out << CaseName(c); }

// Every rate with every channel mode, CBR and VBR; the three signals rotate so
// that each rate and each channel mode meets each of them.
std::vector<EncoderCase> AllCases() {
  const int rates[] = {32000, 44100, 48000, 16000, 22050, 24000, 8000, 11025, 12000};
  const Mode modes[] = {Mode::kMono, Mode::kStereo, Mode::kJoint};
  const Signal signals[] = {Signal::kSweep, Signal::kNoise, Signal::kSpeech};
  std::vector<EncoderCase> cases;
  int n = 0;
  for (int rate : rates) {
    for (Mode mode : modes) {
      for (bool vbr : {false, true}) {
        cases.push_back({rate, mode, vbr, signals[(n + (vbr ? 1 : 0)) % 3]});
      }
      ++n;
    }
  }
  return cases;
}

// CBR bitrates valid for the rate's version: MPEG-1, MPEG-2 and MPEG 2.5
// (whose rates share the MPEG-2 table).
int CbrBitrate(int rate, int channels) {
  if (rate >= 32000) return channels == 1 ? 96 : 128;
  if (rate >= 16000) return channels == 1 ? 48 : 64;
  return channels == 1 ? 24 : 32;
}

std::string Dir() { return decode_tool::OutputDir("mp3_encoders"); }

// The speech source: espeak-ng's own output (22050 Hz mono), made once.
std::string SpeechSource() {
  const std::string path = Dir() + "/speech-source.wav";
  EXPECT_TRUE(decode_tool::EnsureFile(path,
                                      "espeak-ng -w %OUT% 'Seven quick zebras measure the height "
                                      "of jumping foxes' >/dev/null 2>&1"))
      << "espeak-ng failed";
  return path;
}

// The signal at the case's rate and channel count, low-passed at 3/8 of the
// rate. Stereo signals differ between the channels, so that stereo and
// joint stereo coding have something to do.
std::string SignalFile(const EncoderCase& c) {
  const int channels = Channels(c.mode);
  const int cut = c.rate * 3 / 8;
  const std::string seconds = std::to_string(kSeconds);
  const std::string path = Dir() + "/" + SignalName(c.signal) + "-" + std::to_string(c.rate) + "-" +
                           std::to_string(channels) + ".wav";
  const std::string lowpass = " sinc -" + std::to_string(cut);
  // sox -R seeds its noise and dither the same way every time, so each case
  // measures the same file on every machine and every run.
  std::string command;
  const std::string rate = " -r " + std::to_string(c.rate) + " -c " + std::to_string(channels);
  switch (c.signal) {
    case Signal::kSweep:
      command = "sox -R -n" + rate + " %OUT% synth " + seconds + " sine 60-" + std::to_string(cut) +
                (channels == 2 ? " sine " + std::to_string(cut) + "-60" : "") + " gain -3";
      break;
    case Signal::kNoise:
      command = "sox -R -n" + rate + " %OUT% synth " + seconds +
                (channels == 2 ? " whitenoise pinknoise" : " whitenoise") + " gain -8" + lowpass +
                " gain -n -6";
      break;
    case Signal::kSpeech:
      command = "sox -R " + Quote(SpeechSource()) + " -c " + std::to_string(channels) +
                " %OUT% trim 0 " + seconds + (channels == 2 ? " remix 1 1v0.6 delay 0 0.013" : "") +
                " rate " + std::to_string(c.rate) + lowpass + " gain -n -3";
      break;
  }
  EXPECT_TRUE(decode_tool::EnsureFile(path, command + " 2>/dev/null")) << command;
  return path;
}

// lame without its LAME/Xing tag frame, so that no decoder trims anything
// and both start at the first frame; --resample pins the output rate, which
// lame would otherwise choose for the bitrate.
std::string EncodedFile(const EncoderCase& c) {
  const std::string input = SignalFile(c);
  const std::string path = Dir() + "/" + CaseName(c) + ".mp3";
  const char* mode = c.mode == Mode::kMono ? "m" : (c.mode == Mode::kStereo ? "s" : "j");
  char rate[16];
  std::snprintf(rate, sizeof rate, "%g", c.rate / 1000.0);  // kHz: 8, 11.025, 44.1
  const std::string bitrate =
      c.vbr ? "-V 4" : "-b " + std::to_string(CbrBitrate(c.rate, Channels(c.mode)));
  const std::string command = std::string("lame -t --quiet -m ") + mode + " " + bitrate +
                              " --resample " + rate + " " + Quote(input) + " %OUT%";
  EXPECT_TRUE(decode_tool::EnsureFile(path, command)) << command;
  return path;
}

class EncoderMatrixTest : public ::testing::TestWithParam<std::tuple<EncoderCase, DspPath>> {
 protected:
  static void SetUpTestSuite() {
    for (const char* program : {"sox", "lame", "ffmpeg", "mpg123", "espeak-ng"}) {
      if (!decode_tool::HaveProgram(program)) missing_ += std::string(" ") + program;
    }
  }

  void SetUp() override {
    SKIP_UNSUPPORTED_DSP_PATH(std::get<1>(GetParam()));
    ASSERT_TRUE(missing_.empty()) << "missing programs (scripts/setup.sh installs them):"
                                  << missing_;
    ASSERT_TRUE(decode_tool::FileExists(decode_tool::DecoderPath()))
        << decode_tool::DecoderPath() << " is missing: build the ksound-decode target";
  }

  static std::string missing_;
};

std::string EncoderMatrixTest::missing_;

TEST_P(EncoderMatrixTest, MatchesAnIndependentDecoder) {
  const EncoderCase& c = std::get<0>(GetParam());
  const char* kernels = DspPathName(std::get<1>(GetParam()));
  const int channels = Channels(c.mode);
  const std::string mp3 = EncodedFile(c);
  ASSERT_TRUE(decode_tool::FileExists(mp3));

  // The files one kernel set writes are its own: the sets run in parallel.
  const std::string outputs = Dir() + "/" + CaseName(c) + "." + kernels;
  const std::string oursPath = outputs + ".ours.raw";
  const decode_tool::Decoded ours = decode_tool::DecodeWithTool(mp3, oursPath, false, kernels);
  ASSERT_EQ(ours.exitCode, 0) << ours.message;
  EXPECT_NE(ours.message.find(std::string(kernels) + " kernels"), std::string::npos)
      << ours.message;
  EXPECT_NE(
      ours.message.find(std::to_string(c.rate) + " Hz, " + std::to_string(channels) + " channel"),
      std::string::npos)
      << ours.message;
  EXPECT_EQ(ours.message.find("refused"), std::string::npos) << ours.message;

  const bool useMpg123 = c.rate == 24000;
  const std::string referencePath = outputs + (useMpg123 ? ".mpg123.raw" : ".ffmpeg.raw");
  const std::string command = useMpg123
                                  ? "mpg123 -q -s " + Quote(mp3) + " > " + Quote(referencePath)
                                  : "ffmpeg -nostdin -v error -y -i " + Quote(mp3) +
                                        " -f s16le -acodec pcm_s16le " + Quote(referencePath);
  ASSERT_EQ(decode_tool::Run(command), 0) << command;
  const std::vector<int16_t> reference = decode_tool::ReadPcm(referencePath);

  // The decoder stops where the player stops: after the last whole frame,
  // as the other decoder does; VBR files whose last frames are shorter than
  // the first keep them.
  const std::vector<uint8_t> bytes = decode_tool::ReadBytes(mp3);
  const std::vector<decode_tool::FrameInfo> frames = decode_tool::WalkFrames(bytes);
  ASSERT_FALSE(frames.empty());
  EXPECT_EQ(frames.back().offset + static_cast<size_t>(frames.back().length), bytes.size())
      << "lame wrote only frames";
  const size_t frameSamples =
      static_cast<size_t>((frames[0].header.versionBit == 1 ? 1152 : 576) * channels);
  const size_t decodedFrames = decode_tool::FramesThePlayerDecodes(frames, bytes.size());
  EXPECT_EQ(decodedFrames, frames.size());
  EXPECT_EQ(ours.pcm.size(), decodedFrames * frameSamples);
  EXPECT_EQ(reference.size(), frames.size() * frameSamples);

  const decode_tool::Difference d = decode_tool::Compare(ours.pcm, reference);
  std::cout << CaseName(c) << " with the " << kernels << " kernels (" << frames.size()
            << " frames, " << decodedFrames << " decoded, against "
            << (useMpg123 ? "mpg123" : "ffmpeg") << "): " << d.Describe() << std::endl;
  RecordProperty("difference", d.Describe());
  EXPECT_EQ(d.samples, ours.pcm.size());
  EXPECT_LE(d.rms, kRmsThreshold);
  EXPECT_LE(d.largest, kLargestThreshold);
}

INSTANTIATE_TEST_SUITE_P(
    Lame, EncoderMatrixTest,
    ::testing::Combine(::testing::ValuesIn(AllCases()), ::testing::ValuesIn(dsp_paths::All())),
    [](const ::testing::TestParamInfo<std::tuple<EncoderCase, DspPath>>& info) {
      return CaseName(std::get<0>(info.param)) + "_" + DspPathName(std::get<1>(info.param));
    });

}  // namespace

}  // namespace ksound
