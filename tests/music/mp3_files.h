// Real MP3 files for the player's tests, made by the reference encoders from
// a generated signal, the PCM the player's stream gives for them, and what
// mpg123 gives.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "music/mp3_reader.h"

namespace ksound {

// A chirp with a little noise, different on each channel, so that a sample
// out of place (a gap, a repeat, swapped channels) cannot look right.
std::vector<int16_t> TestSignal(uint32_t rate, int channels, double seconds);

// The reference encoders are run once per build: what they write is kept
// under the build tree by name and read from there by later test processes.
//
// Runs command (a shell command line in which {in} and {out} are replaced by
// file paths) on a WAV of TestSignal (rate, channels, seconds) and gives the
// bytes it wrote, kept as `name`; empty, with a test failure, when it did not
// work.
std::vector<uint8_t> EncodedFixture(const std::string& name, uint32_t rate, int channels,
                                    double seconds, const std::string& command);

// lame at the given rate (Hz), mode (mono, or joint stereo) and bitrate.
std::vector<uint8_t> LameMp3(uint32_t rate, int channels, double seconds, int kbps,
                             const std::string& extraOptions = "");

// Byte offsets of the frames of an MPEG audio file that begins with a frame,
// found by walking the headers; stops at the first byte run that is not one.
std::vector<size_t> FrameOffsets(const std::vector<uint8_t>& file);

// The bytes of a file in memory as a music source; it counts its rewinds
// and refuses them when told to.
class MemorySource : public Mp3Source {
 public:
  explicit MemorySource(std::vector<uint8_t> file) : bytes(std::move(file)) {}
  uint32_t Read(uint8_t* destination, uint32_t count) override;
  bool Rewind() override;

  std::vector<uint8_t> bytes;
  size_t position = 0;
  int rewinds = 0;
  bool refuseRewind = false;
};

// The PCM the player gives for the file (Mp3Stream, as the player drives
// it), interleaved: `passes` passes, each after a Rewind. Empty, with a
// test failure, when the file does not open.
std::vector<std::vector<int16_t>> PlayerPcm(const std::vector<uint8_t>& file, int passes = 1);

// mpg123's decode of the file (its gapless decoding, which trims what the
// LAME tag gives, or every frame with gapless false), interleaved 16-bit;
// kept under the build tree by the file's checksum.
std::vector<int16_t> Mpg123Pcm(const std::vector<uint8_t>& file, bool gapless = true);

// The largest difference between ours and reference, sample by sample over
// their common length.
int32_t LargestDifference(const std::vector<int16_t>& ours, const std::vector<int16_t>& reference);

}  // namespace ksound
