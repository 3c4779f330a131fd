#include "mp3/synthesis.h"

#include <cstring>

#include "mp3/lee_dct.h"
#include "mp3/synthesis_window.h"

namespace ksound {

namespace {

constexpr int kRingSize = 512;
constexpr int kRingMask = kRingSize - 1;
// Positions are multiples of one time slot's 32 values.
constexpr int32_t kPositionMask = kRingMask & ~31;
constexpr int kSlotSamples = 32;
constexpr int kTimeSlots = 18;

// The same taps regrouped so that the 16 samples of either half of a time
// slot are computed side by side, each of the 8 ring blocks contributing one
// multiply-add per sample: tap 2k of every row, then tap 2k + 1, in sample
// order or reversed to match ring values read in ascending order.
struct alignas(16) LaneTaps {
  float firstEven[8][16];   // [k][j] = row j, tap 2k
  float firstOdd[8][16];    // [k][i] = row 15 - i, tap 2k + 1
  float secondOdd[8][16];   // [k][i] = row i, tap 2 (7 - k) + 1
  float secondEven[8][16];  // [k][i] = row 15 - i, tap 2 (7 - k)
};

constexpr LaneTaps BuildLaneTaps() {
  LaneTaps taps{};
  for (int k = 0; k < 8; ++k) {
    for (int i = 0; i < 16; ++i) {
      taps.firstEven[k][i] = RowTap(i, 2 * k);
      taps.firstOdd[k][i] = RowTap(15 - i, 2 * k + 1);
      taps.secondOdd[k][i] = RowTap(i, 2 * (7 - k) + 1);
      taps.secondEven[k][i] = RowTap(15 - i, 2 * (7 - k));
    }
  }
  return taps;
}

constexpr LaneTaps kLaneTaps = BuildLaneTaps();

// Four samples side by side. Generic vectors lower to SSE where the target
// has it and to plain scalar code where it does not.
typedef float Lanes __attribute__((vector_size(16)));
constexpr int kLanes = 4;
constexpr int kGroups = 16 / kLanes;

inline Lanes LoadLanes(const float* values) {
  Lanes lanes;
  std::memcpy(&lanes, values, sizeof lanes);
  return lanes;
}

inline void StoreLanes(float* values, Lanes lanes) { std::memcpy(values, &lanes, sizeof lanes); }

typedef int32_t IntLanes __attribute__((vector_size(16)));

// Four samples clamped to the 16-bit range, then rounded to the nearest
// integer (ties to even). The comparisons are ordered so that a NaN ends up
// as 32767 rather than reaching an undefined conversion. Adding and taking
// away 1.5 x 2^23 leaves the nearest integer, since every float from 2^23 to
// 2^24 is a whole number, and the truncating conversion after it is exact:
// two additions where a rounding conversion would call into the maths
// library on the baseline targets, and all of it on whole vectors.
inline IntLanes ToPcm(Lanes values) {
  constexpr float kRoundingShift = 12582912.0f;
  const Lanes high = {32767.0f, 32767.0f, 32767.0f, 32767.0f};
  const Lanes low = {-32768.0f, -32768.0f, -32768.0f, -32768.0f};
  const Lanes shift = {kRoundingShift, kRoundingShift, kRoundingShift, kRoundingShift};
  values = values < high ? values : high;
  values = values > low ? values : low;
  return __builtin_convertvector((values + shift) - shift, IntLanes);
}

// LeeDct<32> with the same operations in the same order, so with the same
// results: the 32- and 16-point butterfly stages leave four independent
// 8-point transforms, which run side by side in the four lanes, and the
// recombination stages put their outputs together again.
inline void Dct32Fast(const float* input, float* output, const float* cosines) {
  float sums[16], differences[16];
  for (int i = 0; i < 16; ++i) {
    sums[i] = input[i] + input[31 - i];
    differences[i] = (input[i] - input[31 - i]) * cosines[i];
  }
  const float* scale16 = cosines + 16;
  Lanes quarters[8];  // lane 0: even of the sums, 1: odd of the sums, 2, 3: of the differences
  for (int i = 0; i < 8; ++i) {
    quarters[i][0] = sums[i] + sums[15 - i];
    quarters[i][1] = (sums[i] - sums[15 - i]) * scale16[i];
    quarters[i][2] = differences[i] + differences[15 - i];
    quarters[i][3] = (differences[i] - differences[15 - i]) * scale16[i];
  }
  Lanes transformed[8];
  LeeDct<8, Lanes>::Run(quarters, transformed, cosines);
  float even[16], odd[16];  // the 16-point transforms of the sums and of the differences
  for (int i = 0; i < 8; ++i) {
    even[2 * i] = transformed[i][0];
    odd[2 * i] = transformed[i][2];
  }
  for (int i = 0; i < 7; ++i) {
    even[2 * i + 1] = transformed[i][1] + transformed[i + 1][1];
    odd[2 * i + 1] = transformed[i][3] + transformed[i + 1][3];
  }
  even[15] = transformed[7][1];
  odd[15] = transformed[7][3];
  for (int i = 0; i < 16; ++i) output[2 * i] = even[i];
  for (int i = 0; i < 15; ++i) output[2 * i + 1] = odd[i] + odd[i + 1];
  output[31] = odd[15];
}

// 16 samples' partial sums over the 8 ring blocks, for two sets of taps at
// once: sum_k taps[k][i] * ring values read upward from first + 64 k. The two
// halves of a time slot read the same half blocks, so each ring value is
// loaded once for both.
inline void AccumulateBlockPair(const float* ring, int32_t first, const float (&tapsA)[8][16],
                                const float (&tapsB)[8][16], float* sumsA, float* sumsB) {
  Lanes a[kGroups] = {};
  Lanes b[kGroups] = {};
  for (int k = 0; k < 8; ++k) {
    const float* values = ring + ((first + 64 * k) & kRingMask);
    for (int g = 0; g < kGroups; ++g) {
      const Lanes v = LoadLanes(values + kLanes * g);
      a[g] += LoadLanes(&tapsA[k][kLanes * g]) * v;
      b[g] += LoadLanes(&tapsB[k][kLanes * g]) * v;
    }
  }
  for (int g = 0; g < kGroups; ++g) {
    StoreLanes(sumsA + kLanes * g, a[g]);
    StoreLanes(sumsB + kLanes * g, b[g]);
  }
}

// With the ring's newest slot at p, ring block k holds the slots 2k and
// 2k + 1 back; each output sample reads 16 of its values by the window's
// symmetry, and the two halves of the slot read the same values in mirrored
// pairs. Each ring half block is read upward for 16 samples at once and the
// mirrored partial sums are combined at the end.
template <int kStride>
void WindowToPcm(const float* ring, int32_t position, int16_t* destination) {
  const int32_t p = position & kPositionMask;
  float firstEven[16], firstOdd[16], secondOdd[16], secondEven[16];
  AccumulateBlockPair(ring, p + 16, kLaneTaps.firstEven, kLaneTaps.secondOdd, firstEven, secondOdd);
  AccumulateBlockPair(ring, p + 33, kLaneTaps.firstOdd, kLaneTaps.secondEven, firstOdd, secondEven);
  float middle = 0.0f;
  for (int k = 0; k < 8; ++k) middle += MiddleTap(k) * ring[(p + 32 + 64 * k) & kRingMask];

  float samples[kSlotSamples];
  for (int j = 0; j < 16; ++j) samples[j] = firstEven[j] - firstOdd[15 - j];
  samples[16] = middle;
  for (int i = 0; i < 15; ++i) samples[17 + i] = secondEven[i] + secondOdd[15 - i];
  for (int g = 0; g < kSlotSamples / kLanes; ++g) {
    const IntLanes pcm = ToPcm(LoadLanes(samples + kLanes * g));
    for (int i = 0; i < kLanes; ++i) {
      destination[kStride * (kLanes * g + i)] = static_cast<int16_t>(pcm[i]);
    }
  }
}

template <int kStride>
void SynthesizeGranule(float* ring, int32_t& ringPosition, const float* hybridOutput,
                       int16_t* destination, const float* cosines) {
  int32_t p = ringPosition & kPositionMask;
  for (int t = 0; t < kTimeSlots; ++t) {
    Dct32Fast(hybridOutput + kSlotSamples * t, ring + p, cosines);
    WindowToPcm<kStride>(ring, p, destination);
    destination += kStride * kSlotSamples;
    p = (p - kSlotSamples) & kRingMask;
  }
  ringPosition = p;
}

}  // namespace

#define KSOUND_WINDOW_ROW(j)                                                                \
  RowTap(j, 0), RowTap(j, 1), RowTap(j, 2), RowTap(j, 3), RowTap(j, 4), RowTap(j, 5),       \
      RowTap(j, 6), RowTap(j, 7), RowTap(j, 8), RowTap(j, 9), RowTap(j, 10), RowTap(j, 11), \
      RowTap(j, 12), RowTap(j, 13), RowTap(j, 14), RowTap(j, 15)

const float synthesisWindow[264] = {
    KSOUND_WINDOW_ROW(0),  KSOUND_WINDOW_ROW(1),  KSOUND_WINDOW_ROW(2),  KSOUND_WINDOW_ROW(3),
    KSOUND_WINDOW_ROW(4),  KSOUND_WINDOW_ROW(5),  KSOUND_WINDOW_ROW(6),  KSOUND_WINDOW_ROW(7),
    KSOUND_WINDOW_ROW(8),  KSOUND_WINDOW_ROW(9),  KSOUND_WINDOW_ROW(10), KSOUND_WINDOW_ROW(11),
    KSOUND_WINDOW_ROW(12), KSOUND_WINDOW_ROW(13), KSOUND_WINDOW_ROW(14), KSOUND_WINDOW_ROW(15),
    MiddleTap(0),          MiddleTap(1),          MiddleTap(2),          MiddleTap(3),
    MiddleTap(4),          MiddleTap(5),          MiddleTap(6),          MiddleTap(7),
};

#undef KSOUND_WINDOW_ROW

void Dct32(const float* input, float* output, const float* synthesisCosines) {
  Dct32Fast(input, output, synthesisCosines);
}

void WindowToPcmMono(const float* ring, int32_t position, int16_t* destination) {
  WindowToPcm<1>(ring, position, destination);
}

void WindowToPcmStereo(const float* ring, int32_t position, int16_t* destination) {
  WindowToPcm<2>(ring, position, destination);
}

void SynthesizeGranuleMono(SynthesisState& state, const float* hybridOutput, int16_t* destination) {
  SynthesizeGranule<1>(state.synthesisRing[0], state.ringPosition[0], hybridOutput, destination,
                       state.synthesisCosines);
}

void SynthesizeGranuleStereo(SynthesisState& state, const float* hybridOutput, int16_t* destination,
                             int channel) {
  const int c = channel & 1;
  SynthesizeGranule<2>(state.synthesisRing[c], state.ringPosition[c], hybridOutput, destination + c,
                       state.synthesisCosines);
}

}  // namespace ksound
