/*
 * Makes test audio and gives two decodes of it to compare. EncodedFixture writes TestSignal as a
 * WAV and runs an external encoder on it; the bytes then go to PlayerPcm, which decodes them in
 * process, and to Mpg123Pcm, which runs a command line decoder. Encoder and decoder outputs share
 * one folder, where a non-empty file counts as finished, so work is done under temporary names and
 * renamed.
 */
#include "mp3_files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "mp3/frame_header.h"
#include "music/mp3_stream.h"
#include "support/wav_builder.h"

namespace ksound {

namespace {

// Kept encoder outputs; a new name for every change of what makes them.
std::string FixtureFolder() {
  static const std::string folder = [] {
    const std::string path = std::string(KSOUND_BINARY_DIR) + "/tests/music_fixtures";
    std::error_code ignored;
    std::filesystem::create_directories(path, ignored);
    return path;
  }();
  return folder;
}

std::vector<uint8_t> ReadWhole(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(file)),
                              std::istreambuf_iterator<char>());
}

// The search resumes after the inserted text, so a path that itself held the placeholder would not
// be replaced again without end.
void ReplaceAll(std::string& text, const std::string& what, const std::string& with) {
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
    text.replace(at, what.size(), with);
}

}  // namespace

std::vector<int16_t> TestSignal(uint32_t rate, int channels, double seconds) {
  const size_t frames = static_cast<size_t>(seconds * rate);
  std::vector<int16_t> samples(frames * static_cast<size_t>(channels));
  // The fixed seed gives the same samples for the same arguments in every process. The state runs
  // on from one channel to the next, so each gets its own noise.
  uint32_t noise = 12345;
  const double pi = std::acos(-1.0);
  for (int c = 0; c < channels; ++c) {
    double phase = 0;
    for (size_t i = 0; i < frames; ++i) {
      const double t = static_cast<double>(i) / rate;
      // 150 Hz rising to about a quarter of the rate, each channel its own.
      const double frequency = (150.0 + 90.0 * c) + (rate / 4.0 - 300.0) * t / seconds;
      // Adding up phase steps keeps the sine continuous while its frequency moves. At 44100 Hz,
      // channel 0 goes from 150 Hz towards 150 + 11025 - 300 = 10875 Hz, and channel 1 stays 90 Hz
      // above it.
      phase += 2 * pi * frequency / rate;
      noise = noise * 1664525u + 1013904223u;
      // The upper 24 bits give a jitter from -0.1 up to 0.1, so the sum stays within 0.55 of full
      // scale, about 18022, and fits 16 bits.
      const double jitter = (static_cast<double>(noise >> 8) / (1u << 24) - 0.5) * 0.2;
      const double value = 0.45 * std::sin(phase) + jitter;
      samples[i * static_cast<size_t>(channels) + static_cast<size_t>(c)] =
          static_cast<int16_t>(std::lround(value * 32767.0));
    }
  }
  return samples;
}

std::vector<uint8_t> EncodedFixture(const std::string& name, uint32_t rate, int channels,
                                    double seconds, const std::string& command) {
  const std::string kept = FixtureFolder() + "/" + name;
  // Only the name is looked up: another command, rate or length under a name already kept still
  // returns the old bytes.
  std::vector<uint8_t> bytes = ReadWhole(kept);
  if (!bytes.empty()) return bytes;

  // Suites run in parallel processes: each writes its own files and renames
  // the result into place, which replaces an equal file at worst.
  static int counter = 0;
  const std::string base =
      kept + ".tmp" + std::to_string(getpid()) + "_" + std::to_string(++counter);
  const std::string in = base + ".wav";
  const std::string out = base + ".out";
  const std::vector<uint8_t> wav =
      Pcm16Wav(static_cast<uint16_t>(channels), rate, TestSignal(rate, channels, seconds)).Build();
  {
    // The block closes the stream, so the WAV is completely written before the encoder opens it.
    std::ofstream file(in, std::ios::binary);
    file.write(reinterpret_cast<const char*>(wav.data()), static_cast<std::streamsize>(wav.size()));
  }
  std::string line = command;
  ReplaceAll(line, "{in}", in);
  ReplaceAll(line, "{out}", out);
  const int status = std::system((line + " >/dev/null 2>&1").c_str());
  EXPECT_EQ(status, 0) << line;
  bytes = ReadWhole(out);
  EXPECT_FALSE(bytes.empty()) << line;
  std::error_code ignored;
  std::filesystem::remove(in, ignored);
  // An empty result is not kept, so a later call runs the encoder again; the removal below clears
  // what was not renamed.
  if (!bytes.empty()) std::filesystem::rename(out, kept, ignored);
  std::filesystem::remove(out, ignored);
  return bytes;
}

std::vector<uint8_t> LameMp3(uint32_t rate, int channels, double seconds, int kbps,
                             const std::string& extraOptions) {
  // Each argument goes into the name because EncodedFixture finds kept files by it alone: 44100
  // Hz, 2 channels, 1.0 s and 128 kbit/s without options give lame_44100_2_1000_128.mp3.
  std::string name = "lame_" + std::to_string(rate) + "_" + std::to_string(channels) + "_" +
                     std::to_string(static_cast<int>(seconds * 1000)) + "_" + std::to_string(kbps);
  for (char c : extraOptions) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  const std::string mode = channels == 1 ? "m" : "j";
  return EncodedFixture(name + ".mp3", rate, channels, seconds,
                        "lame --quiet -m " + mode + " -b " + std::to_string(kbps) + " " +
                            extraOptions + " {in} {out}");
}

std::vector<size_t> FrameOffsets(const std::vector<uint8_t>& file) {
  std::vector<size_t> offsets;
  size_t at = 0;
  while (at + 4 <= file.size()) {
    FrameHeader header;
    const int32_t length = header.ParseHeader(file.data() + at);
    if (length <= 0) break;
    offsets.push_back(at);
    // The parsed length leaves out the padding byte: after a frame of 417 bytes with the bit set,
    // the next header is 418 bytes on. The last offset is listed even when its frame runs past the
    // end.
    at += static_cast<size_t>(length + header.paddingBit);
  }
  return offsets;
}

uint32_t MemorySource::Read(uint8_t* destination, uint32_t count) {
  // The position can lie past the end once a test swaps in shorter bytes; the check keeps the
  // unsigned subtraction from wrapping.
  const size_t left = position < bytes.size() ? bytes.size() - position : 0;
  const size_t n = std::min<size_t>(left, count);
  if (n > 0) std::memcpy(destination, bytes.data() + position, n);
  position += n;
  return static_cast<uint32_t>(n);
}

bool MemorySource::Rewind() {
  if (refuseRewind) return false;
  ++rewinds;
  position = 0;
  return true;
}

std::vector<std::vector<int16_t>> PlayerPcm(const std::vector<uint8_t>& file, int passes) {
  std::vector<std::vector<int16_t>> pcm;
  MemorySource source(file);
  Mp3Stream stream;
  if (stream.Open(source) != Mp3Refusal::kNone) {
    ADD_FAILURE() << "the player does not open this file";
    return pcm;
  }
  std::vector<uint8_t> part(64 * 1024);
  for (int pass = 0; pass < passes; ++pass) {
    if (pass > 0 && !stream.Rewind()) {
      ADD_FAILURE() << "the stream does not rewind";
      break;
    }
    std::vector<int16_t> samples;
    for (;;) {
      const uint32_t got = stream.ReadPcm(part.data(), static_cast<uint32_t>(part.size()));
      const size_t at = samples.size();
      samples.resize(at + got / 2);
      std::memcpy(samples.data() + at, part.data(), got);
      // A read that does not fill the buffer ends the pass. PCM of exactly 64 KiB therefore takes
      // a second read, which gives 0 bytes.
      if (got < part.size()) break;
    }
    pcm.push_back(std::move(samples));
  }
  return pcm;
}

std::vector<int16_t> Mpg123Pcm(const std::vector<uint8_t>& file, bool gapless) {
  // Naming the kept decode by its input bytes means changed input is decoded anew. The two gapless
  // settings need separate names, as their lengths can differ.
  uint64_t checksum = 14695981039346656037ull;  // FNV-1a
  for (const uint8_t byte : file) checksum = (checksum ^ byte) * 1099511628211ull;
  const std::string kept = FixtureFolder() + "/mpg123_" + std::to_string(checksum) +
                           (gapless ? ".raw" : "_every_frame.raw");
  std::vector<uint8_t> raw = ReadWhole(kept);
  if (raw.empty()) {
    const std::string input = kept + ".tmp" + std::to_string(getpid()) + ".mp3";
    const std::string output = kept + ".tmp" + std::to_string(getpid()) + ".raw";
    {
      std::ofstream out(input, std::ios::binary);
      out.write(reinterpret_cast<const char*>(file.data()),
                static_cast<std::streamsize>(file.size()));
    }
    const std::string command = std::string("mpg123 -q ") + (gapless ? "" : "--no-gapless ") +
                                "-s '" + input + "' > '" + output + "' 2>/dev/null";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    raw = ReadWhole(output);
    std::error_code ignored;
    std::filesystem::remove(input, ignored);
    if (!raw.empty()) std::filesystem::rename(output, kept, ignored);
    std::filesystem::remove(output, ignored);
  }
  std::vector<int16_t> pcm(raw.size() / 2);
  std::memcpy(pcm.data(), raw.data(), pcm.size() * 2);
  return pcm;
}

// Samples past the shorter vector are ignored and an empty one gives 0, so callers have to compare
// the sizes themselves.
int32_t LargestDifference(const std::vector<int16_t>& ours, const std::vector<int16_t>& reference) {
  int32_t largest = 0;
  const size_t n = std::min(ours.size(), reference.size());
  for (size_t i = 0; i < n; ++i) largest = std::max(largest, std::abs(ours[i] - reference[i]));
  return largest;
}

}  // namespace ksound
