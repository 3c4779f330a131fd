// Real MP3 files for the player's tests, made by the reference encoders from
// a generated signal, and the PCM that the decoder gives for them when driven
// directly, frame by frame.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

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

// The file decoded by a fresh KL3AudioDecoder the way the player feeds it:
// while at least the first frame's length is left, one frame after another
// until the end or the first refused frame; `passes` times over, with the
// decoder keeping its state from one pass to the next, as a looped stream
// rewinds.
struct DecodedMp3 {
  int channels = 0;
  int sampleRate = 0;
  int framePcmBytes = 0;
  std::vector<std::vector<std::vector<int16_t>>> passes;  // PCM of each frame, per pass
  bool refused = false;                                   // decoding ended at a refused frame
};
DecodedMp3 DecodeDirectly(const std::vector<uint8_t>& file, int passes = 1);

}  // namespace ksound
