// The inner loops of the mixer: one run of output frames from one source,
// with no test per frame beyond the loop itself. Which loop a voice uses is
// chosen once from its source format and the output's channel count.
#pragma once

#include <cstdint>

#include "platform/portable/mixer/gain.h"

namespace ksound_portable {

// Fixed-point source positions: frame index in the high 32 bits, fraction in
// the low 32.
constexpr int kPhaseShift = 32;
constexpr uint64_t kPhaseOne = uint64_t{1} << kPhaseShift;

// Adds count output frames to accumulator (interleaved in the output's
// channels), reading the source at phase and moving by step per frame; gives
// the phase after the run. The caller keeps every frame read, and the one
// after it, inside the source.
using MixKernel = uint64_t (*)(const uint8_t* samples, int32_t* accumulator, uint32_t count,
                               uint64_t phase, uint64_t step, const ChannelGains& gains);

struct MixKernels {
  MixKernel interpolating;  // linear interpolation between neighbouring frames
  MixKernel whole;          // for a phase that never has a fraction (same rate)
};

// Null kernels for a format the mixer does not take.
MixKernels SelectMixKernels(unsigned sourceBits, unsigned sourceChannels, unsigned outputChannels);

}  // namespace ksound_portable
