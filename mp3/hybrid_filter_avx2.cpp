// The long sub-bands of the hybrid filter bank with AVX2, eight sub-bands
// side by side in the lanes of each vector: the same IMDCT as the portable
// code (long_imdct.h), the window, the overlap-add and the frequency
// inversion in one pass. Short, overlap-only and silent sub-bands, and the
// start and stop blocks with the mixed flag, go through the portable code.
// The alias reduction takes the eight butterflies of a boundary at once.
#include "mp3/hybrid_filter.h"

#if KSOUND_X86_KERNELS

#include <immintrin.h>

#include <climits>
#include <cstring>

// clang-format off
#include "mp3/avx2_target_begin.h"
#include "mp3/avx2_vectors.h"
#include "mp3/long_imdct.h"
// clang-format on

namespace {

constexpr int kLanes = 8;

// Line k of eight consecutive sub-bands (18 lines each) into values[k]:
// lines 0..15 by two transposed 8 x 8 blocks, lines 16 and 17 gathered.
inline void LoadTransposed(const float* subbands, Float8 (&values)[18]) {
  for (int half = 0; half < 2; ++half) {
    __m256 block[8];
    for (int i = 0; i < 8; ++i) block[i] = _mm256_loadu_ps(subbands + kLinesPerSubband * i + 8 * half);
    Transpose8(block);
    for (int k = 0; k < 8; ++k) values[8 * half + k] = block[k];
  }
  const __m256i lines = _mm256_setr_epi32(0, 18, 36, 54, 72, 90, 108, 126);
  values[16] = _mm256_i32gather_ps(subbands + 16, lines, 4);
  values[17] = _mm256_i32gather_ps(subbands + 17, lines, 4);
}

// Sub-bands first .. first + 7, read from input (the spectrum as it came),
// the overlap written to current and the output, frequency-inverted, to
// hybridOutput.
inline void LongSubbands8(const DecoderTables& tables, const float* window, const float* input,
                          float* current, const float* previous, float* hybridOutput, int32_t first) {
  const float* in = input + kLinesPerSubband * first;
  const float* prev = previous + kLinesPerSubband * first;
  Float8 u[18];
  LoadTransposed(in, u);
  Float8 overlapIn[18];
  LoadTransposed(prev, overlapIn);
  LongImdctOf(u, tables);

  // The sign bits of the lanes that hold odd sub-bands.
  const __m256i oddLanes = _mm256_setr_epi32(0, INT_MIN, 0, INT_MIN, 0, INT_MIN, 0, INT_MIN);
  const __m256 oddSubbands =
      _mm256_castsi256_ps((first & 1) ? _mm256_xor_si256(oddLanes, _mm256_set1_epi32(INT_MIN)) : oddLanes);
  for (int t = 0; t < 18; ++t) {
    const __m256 value = t < 9 ? u[9 + t] : u[26 - t];
    __m256 out = window[t] * value + overlapIn[t];
    if (t & 1) out = _mm256_xor_ps(out, oddSubbands);
    _mm256_storeu_ps(hybridOutput + kSubbands * t + first, out);
  }

  // The new overlap, by time slot, transposed into the sub-bands' lines.
  __m256 overlap[18];
  for (int t = 0; t < 18; ++t) overlap[t] = window[18 + t] * (t < 9 ? u[8 - t] : u[t - 9]);
  float* out = current + kLinesPerSubband * first;
  for (int half = 0; half < 2; ++half) {
    __m256 block[8];
    for (int i = 0; i < 8; ++i) block[i] = overlap[8 * half + i];
    Transpose8(block);
    for (int i = 0; i < 8; ++i) _mm256_storeu_ps(out + kLinesPerSubband * i + 8 * half, block[i]);
  }
  float last[2][kLanes];
  _mm256_storeu_ps(last[0], overlap[16]);
  _mm256_storeu_ps(last[1], overlap[17]);
  for (int i = 0; i < kLanes; ++i) {
    out[kLinesPerSubband * i + 16] = last[0][i];
    out[kLinesPerSubband * i + 17] = last[1][i];
  }
}

}  // namespace

void AntialiasAvx2(SpectrumCell* cells, int32_t n, const DecoderTables& tables) {
  const int32_t boundaries = n < 0 ? 0 : (n > kSubbands - 1 ? kSubbands - 1 : n);
  float cs[8], ca[8];
  for (int i = 0; i < 8; ++i) {
    cs[i] = tables.antialiasPairs[i].first;
    ca[i] = tables.antialiasPairs[i].second;
  }
  const __m256 c = _mm256_loadu_ps(cs);
  const __m256 a = _mm256_loadu_ps(ca);
  // Lane i pairs line 18j - 1 - i below boundary j with line 18j + i above.
  for (int32_t j = 1; j <= boundaries; ++j) {
    float* below = &cells[kLinesPerSubband * j - 8].value;
    float* above = &cells[kLinesPerSubband * j].value;
    const __m256 low = Reverse(_mm256_loadu_ps(below));
    const __m256 high = _mm256_loadu_ps(above);
    _mm256_storeu_ps(below, Reverse(_mm256_fmsub_ps(low, c, _mm256_mul_ps(high, a))));
    _mm256_storeu_ps(above, _mm256_fmadd_ps(low, a, _mm256_mul_ps(high, c)));
  }
}

int32_t HybridTransformAvx2(const DecoderTables& tables, SpectrumCell* current,
                            const SpectrumCell* previous, int32_t blockType, int32_t longEnd,
                            int32_t lineCount, int32_t previousLineCount, int32_t usedSubbands,
                            float* hybridOutput, int32_t mixedBlockFlag) {
  const int32_t longSubbands = SubbandsOf(longEnd, HybridSubbandLimit(usedSubbands));
  int32_t done = 0;
  if (longSubbands >= kLanes && !(mixedBlockFlag != 0 && blockType != 2)) {
    // The groups start at 0, 8, 16 and, when the count is no multiple of 8,
    // at longSubbands - 8, overlapping the one before: its sub-bands are
    // transformed twice from the same input, which is therefore copied
    // before any group overwrites it with its overlap.
    float input[kLinesPerSubband * kSubbands];
    std::memcpy(input, current, sizeof(float) * kLinesPerSubband * static_cast<size_t>(longSubbands));
    const float* window = LongWindow(tables, blockType);
    for (int32_t first = 0; first < longSubbands; first += kLanes) {
      const int32_t start = first + kLanes <= longSubbands ? first : longSubbands - kLanes;
      LongSubbands8(tables, window, input, &current[0].value, &previous[0].value, hybridOutput, start);
    }
    done = longSubbands;
  }
  const int32_t lines = HybridTransformFrom(done, tables, current, previous, blockType, longEnd, lineCount,
                                            previousLineCount, usedSubbands, hybridOutput, mixedBlockFlag);
  InvertOddSubbandsFrom(done, hybridOutput, lines);
  return lines;
}

#include "mp3/avx2_target_end.h"

#endif  // KSOUND_X86_KERNELS
