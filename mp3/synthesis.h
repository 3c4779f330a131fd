// Polyphase synthesis: a fast 32-point DCT per time slot into a per-channel
// ring of 16 slots, then the windowed sums that give 32 PCM samples.
#pragma once

#include <cstdint>

#include "mp3/decoder_tables.h"
#include "mp3/dsp_kernels.h"

namespace ksound {

// 264 taps in order of use: rows 0..15 of 16 taps, row 16 of 8.
extern const float synthesisWindow[264];

// Unnormalised DCT-II of 32 values, written to output[0..31].
void Dct32(const float* input, float* output, const float* synthesisCosines);

// One time slot's 32 samples from the 16 newest slots of ring (newest at
// position), clamped to 16 bits and rounded to the nearest integer. The mono form
// writes consecutive samples, the stereo form every other sample.
void WindowToPcmMono(const float* ring, int32_t position, int16_t* destination);
void WindowToPcmStereo(const float* ring, int32_t position, int16_t* destination);

// A granule of one channel: 18 time slots of hybridOutput to 576 samples.
// The mono form uses ring 0; the stereo form the ring of channel and writes
// to destination[2 i + channel].
void SynthesizeGranuleMono(SynthesisState& state, const float* hybridOutput, int16_t* destination);
void SynthesizeGranuleStereo(SynthesisState& state, const float* hybridOutput, int16_t* destination,
                             int channel);

#if KSOUND_X86_KERNELS
// The same with AVX2 and FMA (synthesis_avx2.cpp); only for processors that
// have both.
void SynthesizeGranuleMonoAvx2(SynthesisState& state, const float* hybridOutput,
                               int16_t* destination);
void SynthesizeGranuleStereoAvx2(SynthesisState& state, const float* hybridOutput,
                                 int16_t* destination, int channel);
#endif

}  // namespace ksound
