// The band-limited resampling loops: each output frame is the dot product of
// a filter table's row (interpolated between two neighbouring phases) with
// the source frames around its position, read from planes of floats (one
// per source channel). The widest vectors the processor has are chosen once,
// at start-up.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/portable/mixer/filter_tables.h"

namespace ksound_portable {

// Writes count output frames (interleaved in the source's channels) to
// frames. Output frame n is filtered from the source frames
// span[i .. i + table.taps) of each plane (planes are stride floats apart),
// where i is the whole part of phase + n * step (in 1/2^32 frames) and the
// fraction picks the filter's phase. Gives the phase after the run.
using FilterKernel = uint64_t (*)(const FilterTable& table, const float* span, size_t stride,
                                  float* frames, uint32_t count, uint64_t phase, uint64_t step);

struct FilterKernels {
  FilterKernel interpolating;  // any phase
  FilterKernel onPhase;        // for phases that all fall on tabulated ones
};

enum class VectorWidth { kBaseline, kAvx2, kAvx512 };
bool ProcessorHas(VectorWidth width);

// The loops for a table with the widest vectors the processor has; null for
// a channel count the mixer does not take.
FilterKernels SelectFilterKernels(unsigned channels, const FilterTable& table);
// The same with the vectors of width (null when the processor lacks them),
// so that every version can be checked against the others.
FilterKernels SelectFilterKernels(unsigned channels, const FilterTable& table, VectorWidth width);

// The loop of the first of two stages (OversamplingTable): one channel from
// phase 0 or a half by halves of a frame, which a filter loop of that table
// gives too, at a quarter of its loads. Null for another table, or when the
// processor lacks the vectors of width.
FilterKernel SelectOversamplingKernel(const FilterTable& table);
FilterKernel SelectOversamplingKernel(const FilterTable& table, VectorWidth width);

// Whether every position from phase on by step falls on one of the
// table's tabulated phases.
inline bool StaysOnTabulatedPhases(const FilterTable& table, uint64_t phase, uint64_t step) {
  const uint64_t mask = (uint64_t{1} << 32) - 1;
  return ((phase & mask) * table.phases & mask) == 0 && ((step & mask) * table.phases & mask) == 0;
}

}  // namespace ksound_portable
