// Helpers of the tests that run the ksound-decode tool and outside programs
// (sox, lame, ffmpeg, mpg123) as black boxes and compare 16-bit PCM.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "mp3/frame_header.h"
#include "mp3/kl3_audio_decoder.h"
#include "support/tool_command.h"

namespace ksound {

namespace decode_tool {

// The tool as the build places it (tests/CMakeLists.txt names its file).
inline std::string DecoderPath() { return KSOUND_DECODE_PROGRAM; }
// The tool as a command for the shell, started as the tests are.
inline std::string DecoderCommand() { return ToolCommand(DecoderPath()); }

inline std::string VectorsDir() { return std::string(KSOUND_VECTORS_DIR); }

// The conformance streams sit outside the repository (KSOUND_VECTORS_DIR at
// configure time). A checkout without them skips the tests that read them,
// saying so, rather than failing on a missing file.
inline bool VectorsPresent() { return std::filesystem::exists(VectorsDir() + "/l3-compl.mp3"); }

}  // namespace decode_tool

#define SKIP_WITHOUT_VECTORS()                                                          \
  do {                                                                                  \
    if (!decode_tool::VectorsPresent())                                                 \
      GTEST_SKIP() << "conformance streams not found in " << decode_tool::VectorsDir(); \
  } while (0)

namespace decode_tool {

// A folder of the build tree for the files one suite writes.
inline std::string OutputDir(const std::string& name) {
  const std::string dir = std::string(KSOUND_BINARY_DIR) + "/tests/" + name;
  std::filesystem::create_directories(dir);
  return dir;
}

inline std::string Quote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

// Runs a shell command; its exit status, or -1 when it did not exit normally.
inline int Run(const std::string& command) {
  const int status = std::system(command.c_str());
  if (status == -1 || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

inline bool HaveProgram(const std::string& name) {
  return Run("command -v " + Quote(name) + " >/dev/null 2>&1") == 0;
}

inline bool FileExists(const std::string& path) { return std::filesystem::exists(path); }

inline std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

inline std::vector<int16_t> ReadPcm(const std::string& path) {
  const std::vector<uint8_t> bytes = ReadBytes(path);
  std::vector<int16_t> samples(bytes.size() / 2);
  for (size_t i = 0; i < samples.size(); ++i) {
    samples[i] = static_cast<int16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
  }
  return samples;
}

// Makes `path` with `command`, which writes the file named by its %OUT%
// placeholder, unless the file is there already. The command writes to a
// name of its own and the result is renamed into place, so tests running in
// parallel that want the same file never read a half-written one.
inline bool EnsureFile(const std::string& path, const std::string& command) {
  if (FileExists(path)) return true;
  const std::string temporary =
      path + ".part" + std::to_string(getpid()) + std::filesystem::path(path).extension().string();
  std::string expanded = command;
  const std::string placeholder = "%OUT%";
  for (size_t at = expanded.find(placeholder); at != std::string::npos;
       at = expanded.find(placeholder)) {
    expanded.replace(at, placeholder.size(), Quote(temporary));
  }
  if (Run(expanded) != 0 || !FileExists(temporary)) {
    std::filesystem::remove(temporary);
    return false;
  }
  std::filesystem::rename(temporary, path);
  return true;
}

struct Decoded {
  int exitCode = -1;
  std::string message;  // what the tool printed on standard error
  std::vector<int16_t> pcm;
};

// ksound-decode [--skip-to-sync] input output.raw, with its messages kept;
// with a kernel set named ("portable", "avx2"), KSOUND_MP3_DSP forces it.
inline Decoded DecodeWithTool(const std::string& input, const std::string& output,
                              bool skipToSync = false, const char* kernels = nullptr) {
  Decoded decoded;
  const std::string messages = output + ".log";
  std::filesystem::remove(output);
  const std::string environment =
      kernels != nullptr ? std::string("KSOUND_MP3_DSP=") + kernels + " " : "";
  decoded.exitCode = Run(environment + DecoderCommand() + (skipToSync ? " --skip-to-sync " : " ") +
                         Quote(input) + " " + Quote(output) + " 2>" + Quote(messages));
  decoded.message = ReadText(messages);
  if (FileExists(output)) decoded.pcm = ReadPcm(output);
  return decoded;
}

// Differences of two PCM streams over their common samples.
struct Difference {
  size_t samples = 0;
  double rms = 0.0;
  int64_t largest = 0;
  double psnr = 0.0;  // dB against full scale 32768; infinite when identical

  std::string Describe() const {
    char decibels[32] = "inf";
    if (!std::isinf(psnr)) std::snprintf(decibels, sizeof decibels, "%.2f", psnr);
    char text[160];
    std::snprintf(text, sizeof text, "%zu samples, RMS %.4f LSB, largest %lld LSB, PSNR %s dB",
                  samples, rms, static_cast<long long>(largest), decibels);
    return text;
  }
};

// Compares `ours` with `reference`, sample for sample and sign for sign,
// from `oursFirst` and `referenceFirst` on.
inline Difference Compare(const std::vector<int16_t>& ours, const std::vector<int16_t>& reference,
                          size_t oursFirst = 0, size_t referenceFirst = 0) {
  Difference d;
  if (oursFirst >= ours.size() || referenceFirst >= reference.size()) return d;
  d.samples = std::min(ours.size() - oursFirst, reference.size() - referenceFirst);
  double sum = 0.0;
  for (size_t i = 0; i < d.samples; ++i) {
    const int64_t difference =
        static_cast<int64_t>(ours[oursFirst + i]) - reference[referenceFirst + i];
    sum += static_cast<double>(difference * difference);
    const int64_t magnitude = difference < 0 ? -difference : difference;
    if (magnitude > d.largest) d.largest = magnitude;
  }
  d.rms = d.samples > 0 ? std::sqrt(sum / static_cast<double>(d.samples)) : 0.0;
  d.psnr = d.rms > 0.0 ? 20.0 * std::log10(32768.0 / d.rms) : INFINITY;
  return d;
}

// A stream for decoding in this process: the file's bytes with room after
// them for the decoder's reads past the last frame, and a decoder set up
// with its first header (setUp 1 when Setup took it).
struct InProcessStream {
  std::vector<uint8_t> bytes;
  size_t size = 0;  // of the file
  FrameHeader header{};
  int32_t firstLength = 0;
  int32_t setUp = 0;
  std::unique_ptr<KL3AudioDecoder> decoder = std::make_unique<KL3AudioDecoder>();
};

inline InProcessStream OpenInProcess(const std::string& path) {
  InProcessStream stream;
  stream.bytes = ReadBytes(path);
  stream.size = stream.bytes.size();
  if (stream.size < 4) return stream;
  stream.bytes.resize(stream.size + 2048, 0);
  stream.firstLength = stream.header.ParseHeader(stream.bytes.data());
  stream.setUp = stream.decoder->Setup(stream.header, stream.firstLength);
  return stream;
}

// Raises a set-up decoder's line and sub-band limits to the whole spectrum
// (which its arrays hold), for measuring what the limits alone cost.
inline void DecodeWholeSpectrum(KL3AudioDecoder& decoder) {
  decoder.bigValueLineLimit = kGranuleLines;
  decoder.longLineLimit = kGranuleLines;
  decoder.shortBigValueLineLimit = kGranuleLines;
  decoder.shortLineLimit = kGranuleLines;
  decoder.usedSubbands = kSubbands;
}

// ISO/IEC 11172-4 accuracy classes, full scale 32768.
constexpr double kFullAccuracyRms = 0.28867513459481287;    // 1 / sqrt(12)
constexpr double kLimitedAccuracyRms = 4.6188021535170061;  // 16 / sqrt(12)

// A frame of the stream as its header describes it.
struct FrameInfo {
  size_t offset;
  int32_t length;  // with the padding byte
  FrameHeader header;
};

// Walks the stream from `first` by the lengths the headers give, as long as
// each position holds a header that ParseHeader accepts.
inline std::vector<FrameInfo> WalkFrames(const std::vector<uint8_t>& bytes, size_t first = 0) {
  std::vector<FrameInfo> frames;
  size_t at = first;
  while (at + 4 <= bytes.size()) {
    FrameInfo info{at, 0, {}};
    const int32_t length = info.header.ParseHeader(&bytes[at]);
    if (length <= 0) break;
    info.length = length + info.header.paddingBit;
    frames.push_back(info);
    at += static_cast<size_t>(info.length);
  }
  return frames;
}

// How many frames the music player decodes: every frame whose header
// begins where the last one ended and whose bytes are all in the file.
inline size_t FramesThePlayerDecodes(const std::vector<FrameInfo>& frames, size_t fileSize) {
  size_t count = 0;
  for (const FrameInfo& frame : frames) {
    if (frame.offset + static_cast<size_t>(frame.length) > fileSize) break;
    ++count;
  }
  return count;
}

}  // namespace decode_tool

}  // namespace ksound
