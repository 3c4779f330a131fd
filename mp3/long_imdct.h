// The fast 36-point IMDCT of the long blocks, written once for any value
// type T with float arithmetic: float for one sub-band (hybrid_filter.cpp),
// or a vector of floats for several sub-bands side by side
// (hybrid_filter_avx2.cpp). Its functions have internal linkage on purpose:
// each file compiles them for its own instruction set, and no copy built
// for one set may stand in for another at link time.
#pragma once

#include "mp3/decoder_tables.h"

namespace {

// Sets of imdctCosines, as BuildDecoderTables lays them out.
enum ImdctSet {
  kLongTwiddles = 0,    // 2 cos((2m + 1) pi / 72), m = 0..17
  kHalfTwiddles = 1,    // 2 cos((2m + 1) pi / 36), m = 0..8
  kNinePointDct = 2,    // cos(l (2m + 1) pi / 18), row l = 0..8, column m = 0..3
  kShortTwiddles = 3,   // cos((2m + 1) pi / 24), m = 0..5
  kThreeTwiddles = 4,   // 2 cos((2m + 1) pi / 12), m = 0..2
  kRootThree = 5,       // 2 cos(pi / 6)
};

// out[m] = sum_{l=0}^{8} a[l] cos(l (2m + 1) pi / 18). Columns m and 8 - m
// share their products, with the odd rows changing sign.
template <typename T>
inline void NinePointDct(const T* a, T* out, const float* cosines) {
  for (int m = 0; m < 4; ++m) {
    const T even = a[0] + a[2] * cosines[8 + m] + a[4] * cosines[16 + m] + a[6] * cosines[24 + m] +
                   a[8] * cosines[32 + m];
    const T odd = a[1] * cosines[4 + m] + a[3] * cosines[12 + m] + a[5] * cosines[20 + m] +
                  a[7] * cosines[28 + m];
    out[m] = even + odd;
    out[8 - m] = even - odd;
  }
  out[4] = a[0] - a[2] + a[4] - a[6] + a[8];
}

// In place: leaves the independent half u[0..17] of the transform of the
// 18 values (u[9 + j] = x[j], u[j] = -x[26 - j]).
template <typename T>
inline void LongImdctOf(T* block, const DecoderTables& tables) {
  const float* longTwiddles = tables.imdctCosines[kLongTwiddles];
  const float* halfTwiddles = tables.imdctCosines[kHalfTwiddles];
  const float* nineCosines = tables.imdctCosines[kNinePointDct];

  T sums[18];
  sums[17] = block[17];
  for (int k = 16; k >= 0; --k) sums[k] = block[k] - sums[k + 1];

  T even[9], odd[9];
  even[0] = 0.5f * sums[0];
  for (int l = 1; l < 9; ++l) even[l] = sums[2 * l];
  odd[8] = sums[17];
  for (int l = 7; l >= 0; --l) odd[l] = sums[2 * l + 1] - odd[l + 1];
  odd[0] *= 0.5f;

  T evenOut[9], oddOut[9];
  NinePointDct(even, evenOut, nineCosines);
  NinePointDct(odd, oddOut, nineCosines);
  for (int m = 0; m < 9; ++m) {
    const T oddPart = oddOut[m] * halfTwiddles[m];
    block[m] = (evenOut[m] + oddPart) * longTwiddles[m];
    block[17 - m] = (evenOut[m] - oddPart) * longTwiddles[17 - m];
  }
}

}  // namespace
