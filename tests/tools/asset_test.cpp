// ksound-asset on files made as sound designers make them (sox, ffmpeg,
// lame): check says what the library refuses, fix writes a file that
// passes check, plays through the library, and sounds the same as ffmpeg's
// decode of the original.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "effects/wav_file.h"
#include "ksound/os_file_system.h"
#include "ksound/ksound.h"
#include "made_files.h"
#include "core/utf16.h"
#include "tool_process.h"

namespace {

enum class Role { kMusic, kEffect };

struct Pcm {
  int channels = 0;
  int rate = 0;
  std::vector<int16_t> samples;  // interleaved
};

std::vector<int16_t> ReadRaw(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(file)),
                                std::istreambuf_iterator<char>());
  std::vector<int16_t> samples(bytes.size() / 2);
  for (size_t i = 0; i < samples.size(); ++i)
    samples[i] = static_cast<int16_t>(static_cast<uint8_t>(bytes[2 * i]) |
                                      static_cast<uint8_t>(bytes[2 * i + 1]) << 8);
  return samples;
}

// An effect as the library loads it: its WAV reader, through a sound
// system's host file system, into the PCM the sound buffer receives.
Pcm LoadedByTheLibrary(const std::string& path) {
  Pcm pcm;
  setenv("KSOUND_OUTPUT", "manual", 1);
  OsFileSystem files;
  ISound* sound = CreateSound();
  int window = 0;
  EXPECT_EQ(sound->Init(static_cast<HWND>(&window), &files), 1);
  {
    ksound::WavFile wav;
    if (wav.Open(ksound::Utf8ToUtf16(path).c_str()) == 1) {
      const WAVEFORMATEX format = wav.GetPcmFormat();
      std::vector<uint8_t> bytes(wav.dataSize);
      wav.Read(bytes.data(), static_cast<DWORD>(bytes.size()));
      pcm.channels = format.nChannels;
      pcm.rate = static_cast<int>(format.nSamplesPerSec);
      if (format.wBitsPerSample == 8) {
        for (const uint8_t byte : bytes)
          pcm.samples.push_back(static_cast<int16_t>((byte - 128) * 256));
      } else {
        for (size_t i = 0; i + 1 < bytes.size(); i += 2)
          pcm.samples.push_back(static_cast<int16_t>(bytes[i] | bytes[i + 1] << 8));
      }
    } else {
      ADD_FAILURE() << "the library's WAV reader refuses " << path;
    }
  }
  sound->Release();
  return pcm;
}

// ffmpeg's decode of a file, at the given channels and rate (the same as
// the file's, so nothing is mixed or resampled).
std::vector<int16_t> DecodedByFfmpeg(const std::string& path, int channels, int rate) {
  const std::string raw = path + ".ffmpeg.raw";
  EXPECT_TRUE(Shell("ffmpeg -loglevel error -y -i " + Quoted(path) + " -f s16le -ac " +
                    std::to_string(channels) + " -ar " + std::to_string(rate) + " " + Quoted(raw)));
  return ReadRaw(raw);
}

// Signal to difference, in dB, of ours against reference, over the frames
// they share, with ours shifted by `lag` frames and perhaps inverted (a
// decoder's polarity is inaudible); the best of lags 0..maxLag.
double BestSnr(const std::vector<int16_t>& ours, const std::vector<int16_t>& reference,
               int channels, int maxLag) {
  double best = -1000;
  for (int lag = 0; lag <= maxLag; ++lag) {
    const size_t shift = static_cast<size_t>(lag) * channels;
    if (shift >= ours.size()) break;
    const size_t count = std::min(ours.size() - shift, reference.size());
    for (const double sign : {1.0, -1.0}) {
      double signal = 0;
      double noise = 0;
      for (size_t i = 0; i < count; ++i) {
        const double r = reference[i];
        const double d = sign * ours[shift + i] - r;
        signal += r * r;
        noise += d * d;
      }
      if (signal <= 0) continue;
      best = std::max(best, noise == 0 ? 200.0 : 10 * std::log10(signal / noise));
    }
  }
  return best;
}

struct Source {
  const char* name;  // the file made, by its extension also its kind
  const char* make;  // the command that makes it from {in}
  Role role;
  const char* before;  // what check says of it
  const char* fixed;   // what fix says it did
};

void PrintTo(const Source& source, std::ostream* out) { *out << source.name; }

const Source kSources[] = {
    {"lame-id3v2.mp3", "lame --silent --add-id3v2 --tt Theme --ta Studio {in} {out}", Role::kMusic,
     "begins with an ID3v2 tag; the library needs a frame header at byte 0",
     "removed an ID3v2 tag of "},
    {"ffmpeg.mp3", "ffmpeg -y -i {in} -c:a libmp3lame -b:a 128k {out}", Role::kMusic,
     "begins with an ID3v2 tag", "removed an ID3v2 tag of "},
    // The ID3v1 tag after frames shorter than itself is still a tag to the
    // player, not a frame it refuses.
    {"lame-8k-id3v1.mp3", "lame --silent -b 8 --id3v1-only --tt Theme {in} {out}", Role::kMusic,
     "loads (MPEG 2.5 Layer III, 8000 Hz", "already loads; copied unchanged"},
    {"lame-plain.mp3", "lame --silent {in} {out}", Role::kMusic,
     "loads (MPEG-1 Layer III, 44100 Hz", "already loads; copied unchanged"},
    {"sox-ima.wav", "sox {in} -r 22050 -e ima-adpcm {out}", Role::kEffect,
     "has a 20-byte format chunk", "in the 18-byte layout"},
    {"sox-ima-mono.wav", "sox {in} -r 22050 -c 1 -e ima-adpcm {out}", Role::kEffect,
     "is one-channel IMA ADPCM", "converted"},
    {"sox-float.wav", "sox {in} -e floating-point -b 32 {out}", Role::kEffect,
     "32-bit floating point (format tag 0x3); the library plays 8- and 16-bit PCM and stereo IMA "
     "ADPCM only",
     "converted"},
    {"ffmpeg-f64.wav", "ffmpeg -y -i {in} -c:a pcm_f64le {out}", Role::kEffect,
     "64-bit floating point (format tag 0x3) in the extensible layout; the library plays 8- and "
     "16-bit PCM and stereo IMA ADPCM only",
     "converted"},
    {"ffmpeg-ima.wav", "ffmpeg -y -i {in} -ar 22050 -c:a adpcm_ima_wav {out}", Role::kEffect,
     "has a 20-byte format chunk", "in the 18-byte layout; dropped the 'LIST' chunk"},
    {"sox-ms-adpcm.wav", "sox {in} -e ms-adpcm {out}", Role::kEffect, "Microsoft ADPCM",
     "converted"},
    {"ffmpeg-s24.wav", "ffmpeg -y -i {in} -c:a pcm_s24le {out}", Role::kEffect, "24-bit PCM",
     "converted"},
    {"ffmpeg-s32.wav", "ffmpeg -y -i {in} -c:a pcm_s32le {out}", Role::kEffect, "32-bit PCM",
     "converted"},
    {"ffmpeg-list.wav", "ffmpeg -y -i {in} -ar 22050 -c:a pcm_s16le {out}", Role::kEffect,
     "has a 'LIST' chunk", "dropped the 'LIST' chunk"},
    // A copy that stopped early: the header still claims the whole.
    {"cut-short.wav", "sox {in} -r 22050 -b 16 {out} && truncate -s 100000 {out}", Role::kEffect,
     "is cut short: its data chunk claims 2.00 s, the file holds 1.13 s",
     "rewrote the header as plain PCM"},
    {"sox.aiff", "sox {in} {out}", Role::kEffect, "is an AIFF file", "converted AIFF"},
    {"sox.flac", "sox {in} {out}", Role::kEffect, "is a FLAC file", "converted FLAC"},
    {"sox-8bit.wav", "sox {in} -r 11025 -b 8 -e unsigned-integer {out}", Role::kEffect,
     "loads (8-bit PCM, 2 channels, 11025 Hz", "already loads"},
};

class AssetFix : public ::testing::TestWithParam<Source> {
 protected:
  void SetUp() override {
    if (AssetProgram().empty()) GTEST_SKIP() << "ksound-asset was not built (no libsndfile)";
    SKIP_WITHOUT_COMMANDS("sox lame ffmpeg");
  }
};

TEST_P(AssetFix, FixedFilesLoadPlayAndSoundAsTheOriginal) {
  const Source& source = GetParam();
  const MadeFiles made(2.0);
  const std::string original = made.Make(source.name, source.make);
  const bool music = source.role == Role::kMusic;
  const bool loadsAlready = std::string(source.before).rfind("loads", 0) == 0;

  const ToolRun before = RunTool(AssetProgram(), {"check", original});
  EXPECT_EQ(before.exitCode, loadsAlready ? 0 : 2) << before.out << before.err;
  EXPECT_NE(before.out.find(source.before), std::string::npos) << before.out;

  const std::string fixed = made.Path(music ? "fixed.mp3" : "fixed.wav");
  const ToolRun fix = RunTool(AssetProgram(), {"fix", original, fixed});
  ASSERT_EQ(fix.exitCode, 0) << fix.out << fix.err;
  EXPECT_NE(fix.out.find(source.fixed), std::string::npos) << fix.out;

  const ToolRun after = RunTool(AssetProgram(), {"check", fixed});
  EXPECT_EQ(after.exitCode, 0) << after.out;
  EXPECT_NE(after.out.find(": loads ("), std::string::npos) << after.out;

  // Played through the library as a game plays it, with not a word from it.
  const std::string music0 = made.Make("music.mp3", "lame --silent {in} {out}");
  const std::vector<std::string> play =
      music ? std::vector<std::string>{"--out", made.Path("played.wav"), fixed}
            : std::vector<std::string>{"--out", made.Path("played.wav"), music0, fixed};
  const ToolRun played = RunTool(PlayProgram(), play);
  EXPECT_EQ(played.exitCode, 0) << played.out << played.err;
  EXPECT_EQ(played.out.find("[Sound]"), std::string::npos) << played.out;

  // What the library makes of the fixed file against ffmpeg's original.
  if (music) {
    const std::string raw = made.Path("fixed.raw");
    const ToolRun decoded = RunTool(DecodeProgram(), {fixed, raw});
    ASSERT_EQ(decoded.exitCode, 0) << decoded.err;
    const int channels = decoded.err.find("1 channel,") != std::string::npos ? 1 : 2;
    const int rate = std::atoi(decoded.err.substr(decoded.err.find("Layer III, ") + 11).c_str());
    const std::vector<int16_t> ours = ReadRaw(raw);
    const std::vector<int16_t> reference = DecodedByFfmpeg(original, channels, rate);
    ASSERT_GT(reference.size(), static_cast<size_t>(rate));
    // ffmpeg leaves out the encoder's delay (and the LAME tag's frame),
    // the player does not: the best alignment within two frames.
    const double snr = BestSnr(ours, reference, channels, 2 * 1152 + 1105);
    EXPECT_GT(snr, 30.0) << "dB";
    EXPECT_NEAR(static_cast<double>(ours.size()), static_cast<double>(reference.size()),
                static_cast<double>(4 * 1152 * channels));
  } else {
    const Pcm ours = LoadedByTheLibrary(fixed);
    ASSERT_GT(ours.channels, 0);
    const std::vector<int16_t> reference = DecodedByFfmpeg(original, ours.channels, ours.rate);
    ASSERT_GT(reference.size(), static_cast<size_t>(ours.rate));
    EXPECT_GT(BestSnr(ours.samples, reference, ours.channels, 0), 40.0) << "dB";
    // At most a partial compressed block less.
    EXPECT_LE(ours.samples.size(), reference.size());
    EXPECT_GT(ours.samples.size() + 2048u * ours.channels, reference.size());
  }
}

INSTANTIATE_TEST_SUITE_P(MadeBySoxFfmpegAndLame, AssetFix, ::testing::ValuesIn(kSources),
                         [](const ::testing::TestParamInfo<Source>& info) {
                           std::string name;
                           for (const char* c = info.param.name; *c != 0; ++c)
                             name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                           return name;
                         });

TEST(AssetFixRefusals, WhatCannotBeFixedIsRefusedWithTheReason) {
  if (AssetProgram().empty()) GTEST_SKIP() << "ksound-asset was not built (no libsndfile)";
  SKIP_WITHOUT_COMMANDS("sox");
  const MadeFiles made(0.5);
  const struct {
    const char* name;
    const char* make;  // "" for a text file
    const char* reason;
    const char* absent;  // what the message must not say ("" for nothing)
  } cases[] = {
      {"six.wav", "sox {in} -c 6 {out}", "has 6 channels; the library plays one or two", ""},
      {"notes.wav", "", "is no sound file libsndfile reads", ""},
      {"notes.mp3", "", "is text, not MP3 music", ""},
      // Another rate joined on: fix drops no frames unasked.
      {"joined.mp3",
       "lame --silent {in} {out}.a && lame --silent --resample 22.05 -m m {in} {out}.b && "
       "cat {out}.a {out}.b | tee {out}",
       "changes format at byte ", "after the fix"},
  };
  for (const auto& item : cases) {
    SCOPED_TRACE(item.name);
    const std::string in = item.make[0] != 0
                               ? made.Make(item.name, item.make)
                               : WriteTextFile(made.Path(item.name), "level 3: bring the bells\n");
    const std::string out = made.Path(std::string("out-") + item.name);
    const ToolRun run = RunTool(AssetProgram(), {"fix", in, out});
    EXPECT_EQ(run.exitCode, 2) << run.err;
    EXPECT_NE(run.err.find(std::string(item.name) + ": cannot fix: " + item.reason),
              std::string::npos)
        << run.err;
    if (item.absent[0] != 0) {
      EXPECT_EQ(run.err.find(item.absent), std::string::npos) << run.err;
    }
    std::ifstream written(out);
    EXPECT_FALSE(written.good()) << "nothing is left at " << out;
  }
}

}  // namespace
