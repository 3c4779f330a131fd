// Low-pass filters for band-limited resampling: Kaiser-windowed sincs,
// tabulated at many fractional positions (phases) of a source frame. A
// voice's rate ratio picks its tables when the ratio is set; mixing only
// reads them.
//
// Every filter passes its band to within 0.1 dB up to 0.9 of the lower of
// the two Nyquist frequencies and stops more than 90 dB of what lies from
// the lower Nyquist frequency on, at every ratio the mixer takes.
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

// Ratios up to 1:1 go through two stages: the source at twice its rate,
// through the first table (two phases, the sharp filter at the source's
// Nyquist frequency), then that at the ratio through the second, short
// table, whose wide transition band the empty upper half of what the first
// makes leaves room for. Built on the first call and kept for the life of
// the process; safe from any thread. Null when memory runs out.
const FilterTable* OversamplingTable();
const FilterTable* OversampledTable();

// The table for step source frames per output frame (step in 1/2^32 frames)
// above 1:1, straight from the source, for every step up to 25 (200000 Hz,
// DirectSound's highest frequency, into 8000 Hz, the lowest output rate).
// Built on the first call for its ratio, as the two above; null for a step
// up to 1:1.
const FilterTable* DownsamplingTableForStep(uint64_t step);

// The lengths of the two stages' filters.
constexpr uint32_t kOversamplingTaps = 128;
constexpr uint32_t kOversampledTaps = 16;

// Source frames the widest table reads before the output position.
constexpr uint32_t kMostFramesBefore = 2047;

}  // namespace ksound_portable
