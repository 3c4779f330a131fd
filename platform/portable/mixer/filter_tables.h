// Low-pass filters for band-limited resampling: Kaiser-windowed sincs,
// tabulated at many fractional positions (phases) of a source frame. A
// voice's rate ratio picks one table when the ratio is set; mixing only
// reads it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ksound_portable {

struct FilterTable {
  // Source frames each output frame is made from; a multiple of 8.
  uint32_t taps;
  // Tabulated positions per source frame.
  uint32_t phases;
  // Per phase, taps coefficients and then taps differences to the next
  // phase's coefficients (for interpolating between the two): 2 * taps floats.
  // Phase p holds the filter for an output position p / phases of a frame
  // past source frame i, reading frames i - (taps / 2 - 1) .. i + taps / 2.
  const float* rows;

  uint32_t FramesBefore() const { return taps / 2 - 1; }
  uint32_t FramesAfter() const { return taps / 2; }
  const float* Row(uint32_t phase) const { return rows + static_cast<size_t>(phase) * 2 * taps; }
};

// Pass band flat to 0.8 of the lower of the two Nyquist frequencies; the
// stop band, from the lower Nyquist frequency on, is more than 80 dB down.
// Up to 2^kFilteredOctaves (16) source frames per output frame; beyond, the
// filter of 16:1 is used (its stop band then starts above the output's
// Nyquist frequency).
constexpr int kFilteredOctaves = 4;

// The table for step source frames per output frame (step in 1/2^32 frames).
// Built on the first call for its ratio and kept for the life of the
// process; safe from any thread. Null when memory runs out.
const FilterTable* FilterTableForStep(uint64_t step);

// The length of the filter for every ratio up to 1:1.
constexpr uint32_t kUnityTaps = 56;

// Source frames the widest table reads before the output position.
constexpr uint32_t kMostFramesBefore = 512;

}  // namespace ksound_portable
