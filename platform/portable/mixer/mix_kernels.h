// The inner loops of the mixer. A voice's mix is two passes over plain
// arrays: its source is resampled to the output rate (in its own channels),
// then placed into the stereo mix with its gains and added. Which loops a
// voice uses is chosen once from its source format; inside a loop nothing is
// tested but the loop itself.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/portable/mixer/gain.h"

namespace ksound_portable {

// Fixed-point source positions: frame index in the high 32 bits, fraction in
// the low 32.
constexpr int kPhaseShift = 32;
constexpr uint64_t kPhaseOne = uint64_t{1} << kPhaseShift;

// Writes count frames of the source, in its own channels and on the 16-bit
// scale (-32768..32767), to frames, reading at phase and moving by step per
// frame; gives the phase after the run. The caller keeps every frame read,
// and the one after it, inside the source.
using ResampleKernel = uint64_t (*)(const uint8_t* samples, float* frames, uint32_t count,
                                    uint64_t phase, uint64_t step);

// Converts count frames from frame first of samples to the 16-bit scale,
// one plane per source channel (plane c starts stride floats after plane
// c - 1).
using ConvertKernel = void (*)(const uint8_t* samples, size_t first, uint32_t count, float* planes,
                               size_t stride);

// Adds count resampled frames, scaled by gains, to accumulator (interleaved
// stereo).
using PlaceKernel = void (*)(const float* frames, float* accumulator, uint32_t count,
                             const ChannelGains& gains);

struct MixKernels {
  ResampleKernel interpolating;  // linear interpolation between neighbouring frames
  ResampleKernel doubling;       // the same for a step of half a frame on a half-frame phase
  ResampleKernel whole;          // for a phase that never has a fraction (same rate)
  PlaceKernel place;
  ConvertKernel convert;  // for the band-limited loops, which read planes
};

// How voices that do not play at the output rate are resampled: through the
// band-limited filters, or (for comparisons) by linear interpolation. One
// setting for the process, read by each voice once per chunk.
enum class Resampler { kBandLimited, kLinear };
void SetResampler(Resampler resampler);
Resampler CurrentResampler();

// Null kernels for a format the mixer does not take.
MixKernels SelectMixKernels(unsigned sourceBits, unsigned sourceChannels);

}  // namespace ksound_portable
