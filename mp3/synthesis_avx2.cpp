// The polyphase synthesis with AVX2 and FMA: the DCTs of eight time slots
// side by side, the same operations as the portable DCT (the compiler may
// fuse a product with the sum that takes it); the windowed sums
// of a time slot eight samples at a time, with the conversion to 16-bit PCM
// (and, for two channels, the interleave into the other channel's samples)
// done on the same registers. Compiled for every x86 target with target
// attributes and run only where the processor has both extensions.
#include "mp3/synthesis.h"

#if KSOUND_X86_KERNELS

#include <immintrin.h>

#include "mp3/synthesis_window.h"

// clang-format off
#include "mp3/avx2_target_begin.h"
#include "mp3/avx2_vectors.h"
#include "mp3/lee_dct.h"
// clang-format on

namespace ksound {

namespace {

constexpr int kRingMask = 511;
constexpr int32_t kPositionMask = kRingMask & ~31;
constexpr int kTimeSlots = 18;
// Time slots windowed together: three keep twelve sums in flight (the
// registers hold no more with the taps), enough to hide the latency of the
// fused multiply-adds.
constexpr int kSlotGroup = 3;

// Taps for the four 16-lane partial sums of a time slot, by ring block k
// (the two time slots 2k and 2k + 1 back), each lane reading the ring
// upward from its base:
//   low    base p + 16, lane j: sample j, tap 2k of row j
//   lowRev base p + 33, lane i: sample 15 - i, tap 2k + 1 of row 15 - i, negated
//   high   base p + 32, lane 0: sample 16 (the middle row), lane i: sample 16 + i,
//          tap 2 (7 - k) of row 16 - i
//   highRev base p + 17, lane i: sample 31 - i, tap 2 (7 - k) + 1 of row 1 + i;
//          lane 15 (sample 16) has no tap
// Samples 0..15 are low + reversed lowRev, samples 16..31 high + reversed
// highRev. The second half of the slot reads the window's rows backward
// over the older ring blocks; reindexing its blocks as 7 - k turns its ring
// reads into the same upward ones.
struct WideTaps {
  float low[8][16];
  float lowRev[8][16];
  float high[8][16];
  float highRev[8][16];
};

constexpr WideTaps BuildWideTaps() {
  WideTaps taps{};
  for (int k = 0; k < 8; ++k) {
    for (int i = 0; i < 16; ++i) {
      taps.low[k][i] = RowTap(i, 2 * k);
      taps.lowRev[k][i] = -RowTap(15 - i, 2 * k + 1);
      taps.high[k][i] = i == 0 ? MiddleTap(k) : RowTap(16 - i, 2 * (7 - k));
      taps.highRev[k][i] = i == 15 ? 0.0f : RowTap(1 + i, 2 * (7 - k) + 1);
    }
  }
  return taps;
}

constexpr WideTaps kWideTaps = BuildWideTaps();

// Clamped to the 16-bit range, then rounded to the nearest integer (ties to
// even, whatever rounding mode the thread has set), as the portable
// conversion does. MINPS returns its second operand when either is a NaN,
// so a NaN becomes 32767 there too.
inline __m256i ToPcm32(__m256 v) {
  v = _mm256_min_ps(v, _mm256_set1_ps(32767.0f));
  v = _mm256_max_ps(v, _mm256_set1_ps(-32768.0f));
  return _mm256_cvttps_epi32(_mm256_round_ps(v, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC));
}

// The 32 samples of kGroup consecutive time slots, as 32-bit integers
// within the 16-bit range in sample order: slot s of the group has its
// newest values in dcts[s] and enters the ring at p - 32 s. Each tap vector
// is loaded once for all the group's slots, whose sums are independent
// chains. The ring blocks at p - 32 .. p - 32 (kGroup - 1) still hold the
// oldest values of the group's first slots, so the group's own values are
// read from their DCT outputs, not from the ring.
// Slot s reads its block j back as blocks(kGroup - 1 - s + j), where
// blocks(i) for i < kGroup is the DCT output of slot kGroup - 1 - i, and
// otherwise the ring block at p + 32 (i - kGroup + 1).
template <int kGroup>
inline void WindowGroup(const float* ring, int32_t p, const float* const (&dcts)[kGroup],
                        __m256i (&samples)[kGroup][4]) {
  const auto blocks = [&](int i) -> const float* {
    if (i < kGroup) return dcts[kGroup - 1 - i];
    return ring + ((p + 32 * (i - kGroup + 1)) & kRingMask);
  };
  {
    __m256 low0[kGroup], low1[kGroup], lowRev0[kGroup], lowRev1[kGroup];
    for (int s = 0; s < kGroup; ++s) {
      low0[s] = low1[s] = lowRev0[s] = lowRev1[s] = _mm256_setzero_ps();
    }
#pragma GCC unroll 8
    for (int k = 0; k < 8; ++k) {
      const __m256 lowTaps0 = _mm256_loadu_ps(kWideTaps.low[k]);
#pragma GCC unroll 4
      for (int s = 0; s < kGroup; ++s) {
        low0[s] = _mm256_fmadd_ps(lowTaps0, _mm256_loadu_ps(blocks(kGroup - 1 - s + 2 * k) + 16),
                                  low0[s]);
      }
      const __m256 lowTaps1 = _mm256_loadu_ps(kWideTaps.low[k] + 8);
#pragma GCC unroll 4
      for (int s = 0; s < kGroup; ++s) {
        low1[s] = _mm256_fmadd_ps(lowTaps1, _mm256_loadu_ps(blocks(kGroup - 1 - s + 2 * k) + 24),
                                  low1[s]);
      }
      const __m256 lowRevTaps0 = _mm256_loadu_ps(kWideTaps.lowRev[k]);
#pragma GCC unroll 4
      for (int s = 0; s < kGroup; ++s) {
        lowRev0[s] = _mm256_fmadd_ps(lowRevTaps0, _mm256_loadu_ps(blocks(kGroup - s + 2 * k) + 1),
                                     lowRev0[s]);
      }
      const __m256 lowRevTaps1 = _mm256_loadu_ps(kWideTaps.lowRev[k] + 8);
#pragma GCC unroll 4
      for (int s = 0; s < kGroup; ++s) {
        lowRev1[s] = _mm256_fmadd_ps(lowRevTaps1, _mm256_loadu_ps(blocks(kGroup - s + 2 * k) + 9),
                                     lowRev1[s]);
      }
    }
#pragma GCC unroll 4
    for (int s = 0; s < kGroup; ++s) {
      samples[s][0] = ToPcm32(_mm256_add_ps(low0[s], Reverse(lowRev1[s])));
      samples[s][1] = ToPcm32(_mm256_add_ps(low1[s], Reverse(lowRev0[s])));
    }
  }
  // Keeps the compiler from carrying the first half's ring loads into the
  // second in registers (they would be spilled: the 16 registers hold the
  // accumulators).
  asm volatile("" ::: "memory");
  // Lane 15 of highRev, whose tap is 0, would read the first value of the
  // older slot from the newer one's end, past the ring when the newer slot
  // is its last; its lanes 8..14 are taken from the aligned load of values
  // 24..31, moved down one lane, and lane 15 is cleared (a masked load is
  // slow on some processors).
  const __m256i downOne = _mm256_setr_epi32(1, 2, 3, 4, 5, 6, 7, 7);
  const __m256 firstSeven = _mm256_castsi256_ps(_mm256_setr_epi32(-1, -1, -1, -1, -1, -1, -1, 0));
  __m256 high0[kGroup], high1[kGroup], highRev0[kGroup], highRev1[kGroup];
  for (int s = 0; s < kGroup; ++s) {
    high0[s] = high1[s] = highRev0[s] = highRev1[s] = _mm256_setzero_ps();
  }
#pragma GCC unroll 8
  for (int k = 0; k < 8; ++k) {
    const __m256 highTaps0 = _mm256_loadu_ps(kWideTaps.high[k]);
#pragma GCC unroll 4
    for (int s = 0; s < kGroup; ++s) {
      high0[s] = _mm256_fmadd_ps(highTaps0, _mm256_loadu_ps(blocks(kGroup - s + 2 * k)), high0[s]);
    }
    const __m256 highTaps1 = _mm256_loadu_ps(kWideTaps.high[k] + 8);
#pragma GCC unroll 4
    for (int s = 0; s < kGroup; ++s) {
      high1[s] =
          _mm256_fmadd_ps(highTaps1, _mm256_loadu_ps(blocks(kGroup - s + 2 * k) + 8), high1[s]);
    }
    const __m256 highRevTaps0 = _mm256_loadu_ps(kWideTaps.highRev[k]);
#pragma GCC unroll 4
    for (int s = 0; s < kGroup; ++s) {
      highRev0[s] = _mm256_fmadd_ps(
          highRevTaps0, _mm256_loadu_ps(blocks(kGroup - 1 - s + 2 * k) + 17), highRev0[s]);
    }
    const __m256 highRevTaps1 = _mm256_loadu_ps(kWideTaps.highRev[k] + 8);
#pragma GCC unroll 4
    for (int s = 0; s < kGroup; ++s) {
      const __m256 lastSeven = _mm256_and_ps(
          _mm256_permutevar8x32_ps(_mm256_loadu_ps(blocks(kGroup - 1 - s + 2 * k) + 24), downOne),
          firstSeven);
      highRev1[s] = _mm256_fmadd_ps(highRevTaps1, lastSeven, highRev1[s]);
    }
  }
#pragma GCC unroll 4
  for (int s = 0; s < kGroup; ++s) {
    samples[s][2] = ToPcm32(_mm256_add_ps(high0[s], Reverse(highRev1[s])));
    samples[s][3] = ToPcm32(_mm256_add_ps(high1[s], Reverse(highRev0[s])));
  }
}

inline void StoreMono(const __m256i (&samples)[4], int16_t* destination) {
  // PACKSSDW packs within 128-bit halves; the permute restores sample order.
  const __m256i first = _mm256_permute4x64_epi64(_mm256_packs_epi32(samples[0], samples[1]), 0xD8);
  const __m256i second = _mm256_permute4x64_epi64(_mm256_packs_epi32(samples[2], samples[3]), 0xD8);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(destination), first);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(destination + 16), second);
}

// destination holds sample pairs; channel 0 is the low half of each 32-bit
// pair, channel 1 the high half, and the other channel's half is kept.
template <int kChannel>
inline void StoreStereo(const __m256i (&samples)[4], int16_t* destination) {
  for (int g = 0; g < 4; ++g) {
    __m256i* pairs = reinterpret_cast<__m256i*>(destination) + g;
    const __m256i old = _mm256_loadu_si256(pairs);
    const __m256i merged = kChannel == 0
                               ? _mm256_blend_epi16(old, samples[g], 0x55)
                               : _mm256_blend_epi16(old, _mm256_slli_epi32(samples[g], 16), 0xAA);
    _mm256_storeu_si256(pairs, merged);
  }
}

// Time slots first .. first + 7 of hybridOutput through the DCT, into
// dct[first .. first + 7]: the slots sit in the lanes, each sub-band (and
// each output) in one vector.
inline void Dct32x8(const float* hybridOutput, int first, const float* cosines, float (*dct)[32]) {
  Float8 input[32], output[32];
  for (int q = 0; q < 4; ++q) {
    __m256 block[8];
    for (int i = 0; i < 8; ++i) block[i] = _mm256_loadu_ps(hybridOutput + 32 * (first + i) + 8 * q);
    Transpose8(block);
    for (int j = 0; j < 8; ++j) input[8 * q + j] = block[j];
  }
  LeeDct<32, Float8>::Run(input, output, cosines);
  for (int q = 0; q < 4; ++q) {
    __m256 block[8];
    for (int j = 0; j < 8; ++j) block[j] = output[8 * q + j];
    Transpose8(block);
    for (int i = 0; i < 8; ++i) _mm256_storeu_ps(dct[first + i] + 8 * q, block[i]);
  }
}

// kChannel -1 writes one channel, 0 or 1 that channel of two interleaved.
template <int kChannel>
void SynthesizeGranule(float* ring, int32_t& ringPosition, const float* hybridOutput,
                       int16_t* destination, const float* cosines) {
  constexpr int kStride = kChannel < 0 ? 1 : 2;
  // The 18 DCTs first, in groups of eight from slots 0, 8 and 10 (slots 10
  // to 15 twice, with the same results): the ring holds only 16 slots, so
  // each enters it just after the window of its group.
  float dct[kTimeSlots][32];
  Dct32x8(hybridOutput, 0, cosines, dct);
  Dct32x8(hybridOutput, 8, cosines, dct);
  Dct32x8(hybridOutput, kTimeSlots - 8, cosines, dct);
  int32_t p = ringPosition & kPositionMask;
  static_assert(kTimeSlots % kSlotGroup == 0, "whole groups of time slots");
  for (int t = 0; t < kTimeSlots; t += kSlotGroup) {
    const float* dcts[kSlotGroup];
    for (int s = 0; s < kSlotGroup; ++s) dcts[s] = dct[t + s];
    __m256i samples[kSlotGroup][4];
    WindowGroup<kSlotGroup>(ring, p, dcts, samples);
    for (int s = 0; s < kSlotGroup; ++s) {
      float* block = ring + ((p - 32 * s) & kRingMask);
      for (int i = 0; i < 32; i += 8) _mm256_storeu_ps(block + i, _mm256_loadu_ps(dct[t + s] + i));
      if constexpr (kChannel < 0) {
        StoreMono(samples[s], destination);
      } else {
        StoreStereo<kChannel>(samples[s], destination);
      }
      destination += kStride * 32;
    }
    p = (p - 32 * kSlotGroup) & kRingMask;
  }
  ringPosition = p;
}

}  // namespace

#include "mp3/avx2_target_end.h"

void SynthesizeGranuleMonoAvx2(SynthesisState& state, const float* hybridOutput,
                               int16_t* destination) {
  SynthesizeGranule<-1>(state.synthesisRing[0], state.ringPosition[0], hybridOutput, destination,
                        state.synthesisCosines);
}

void SynthesizeGranuleStereoAvx2(SynthesisState& state, const float* hybridOutput,
                                 int16_t* destination, int channel) {
  if ((channel & 1) == 0) {
    SynthesizeGranule<0>(state.synthesisRing[0], state.ringPosition[0], hybridOutput, destination,
                         state.synthesisCosines);
  } else {
    SynthesizeGranule<1>(state.synthesisRing[1], state.ringPosition[1], hybridOutput, destination,
                         state.synthesisCosines);
  }
}

}  // namespace ksound

#endif  // KSOUND_X86_KERNELS
