// The fast IMDCTs of the long and the short blocks and the short blocks'
// windowing, written once for any value type T with float arithmetic: float
// for one sub-band (hybrid_filter.cpp), or a vector of floats for several
// sub-bands side by side (hybrid_filter_avx2.cpp). Its functions have internal linkage on purpose:
// each file compiles them for its own instruction set, and no copy built
// for one set may stand in for another at link time.
//
// Both IMDCTs reduce to a DCT-IV: the 36-point long transform is the DCT-IV of
// its 18 inputs, the 12-point short one the DCT-IV of its 6. A DCT-IV of size
// N is computed as
//   y[m] = 2 cos((2m + 1) pi / 4N) * sum_k a[k] cos(k (2m + 1) pi / 2N)
// where a[N - 1] = X[N - 1], a[k] = X[k] - a[k + 1], and a[0] is halved: a
// DCT-III of the alternating suffix sums. Splitting that DCT-III into its even
// and odd inputs gives a DCT-III and a DCT-IV of half the size, and the same
// step once more reaches 9 (long) or 3 (short) points, done directly.
#pragma once

#include "mp3/decoder_tables.h"

namespace ksound {

namespace {

// Sets of imdctCosines, as BuildDecoderTables lays them out.
enum ImdctSet {
  kLongTwiddles = 0,   // 2 cos((2m + 1) pi / 72), m = 0..17
  kHalfTwiddles = 1,   // 2 cos((2m + 1) pi / 36), m = 0..8
  kNinePointDct = 2,   // cos(l (2m + 1) pi / 18), row l = 0..8, column m = 0..3
  kShortTwiddles = 3,  // cos((2m + 1) pi / 24), m = 0..5
  kThreeTwiddles = 4,  // 2 cos((2m + 1) pi / 12), m = 0..2
  kRootThree = 5,      // 2 cos(pi / 6)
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

// The 6-point DCT-IV of one short window, read with a stride, doubled inside
// and halved again by the final twiddles (which carry no factor 2).
template <typename T>
inline void SixPointDctIv(const T* input, int stride, T* out, const float* twiddles,
                          const float* threeTwiddles, float rootThree) {
  const T x0 = input[0], x1 = input[stride], x2 = input[2 * stride];
  const T x3 = input[3 * stride], x4 = input[4 * stride], x5 = input[5 * stride];
  const T a5 = x5;
  const T a4 = x4 - a5;
  const T a3 = x3 - a4;
  const T a2 = x2 - a3;
  const T a1 = x1 - a2;
  const T a0 = x0 - a1;

  const T evenSpread = rootThree * a2;
  const T even0 = a0 + evenSpread + a4;
  const T even1 = a0 - 2.0f * a4;
  const T even2 = a0 - evenSpread + a4;

  const T b2 = a5;
  const T b1 = a3 - b2;
  const T b0 = a1 - b1;
  const T oddSpread = rootThree * b1;
  const T odd0 = (b0 + oddSpread + b2) * threeTwiddles[0];
  const T odd1 = (b0 - 2.0f * b2) * threeTwiddles[1];
  const T odd2 = (b0 - oddSpread + b2) * threeTwiddles[2];

  out[0] = (even0 + odd0) * twiddles[0];
  out[1] = (even1 + odd1) * twiddles[1];
  out[2] = (even2 + odd2) * twiddles[2];
  out[3] = (even2 - odd2) * twiddles[3];
  out[4] = (even1 - odd1) * twiddles[4];
  out[5] = (even0 - odd0) * twiddles[5];
}

// In place: window w of the interleaved values (3k + w) leaves its six
// stored values at 6w .. 6w + 5.
template <typename T>
inline void ShortImdctOf(T* block, const DecoderTables& tables) {
  const float* twiddles = tables.imdctCosines[kShortTwiddles];
  const float* threeTwiddles = tables.imdctCosines[kThreeTwiddles];
  const float rootThree = tables.imdctCosines[kRootThree][0];
  T out[18];
  for (int w = 0; w < 3; ++w)
    SixPointDctIv(block + w, 3, out + 6 * w, twiddles, threeTwiddles, rootThree);
  for (int i = 0; i < 18; ++i) block[i] = out[i];
}

// One short window's 12 windowed outputs from its six stored values c.
template <typename T>
inline void WindowShort(const float* window, const T* c, T* out) {
  for (int i = 0; i < 3; ++i) out[i] = window[i] * c[3 + i];
  for (int i = 3; i < 9; ++i) out[i] = window[i] * c[8 - i];
  for (int i = 9; i < 12; ++i) out[i] = window[i] * c[i - 9];
}

// The three windows of a transformed short sub-band (ShortImdctOf) with the
// stored short window, overlapped at offsets 6, 12 and 18 of the 36 outputs:
// the 18 time slots added to the previous overlap, and the new overlap,
// whose last six values are zero.
template <typename T>
inline void ShortWindowsOf(const T* block, const float* window, const T* previous, T* output,
                           T* overlap) {
  T first[12], second[12], third[12];
  WindowShort(window, block, first);
  WindowShort(window, block + 6, second);
  WindowShort(window, block + 12, third);
  for (int t = 0; t < 6; ++t) output[t] = previous[t];
  for (int t = 6; t < 12; ++t) output[t] = first[t - 6] + previous[t];
  for (int t = 12; t < 18; ++t) output[t] = (first[t - 6] + second[t - 12]) + previous[t];
  for (int t = 0; t < 6; ++t) overlap[t] = second[6 + t] + third[t];
  for (int t = 6; t < 12; ++t) overlap[t] = third[t];
  for (int t = 12; t < 18; ++t) overlap[t] = T{};
}

}  // namespace

}  // namespace ksound
