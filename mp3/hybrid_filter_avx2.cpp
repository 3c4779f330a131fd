// The hybrid filter bank with AVX2, eight sub-bands side by side in the
// lanes of each vector: the same IMDCTs and windows as the portable code
// (imdct.h), with the overlap-add and the frequency inversion in the same
// pass. Fewer than eight long or short sub-bands, overlap-only and silent
// sub-bands, a mixed block's long part, and the start and stop blocks with
// the mixed flag go through the portable code.
// The alias reduction takes the eight butterflies of a boundary at once.
#include "mp3/hybrid_filter.h"

#if KSOUND_X86_KERNELS

#include <immintrin.h>

#include <algorithm>
#include <climits>
#include <cstring>

// clang-format off
#include "mp3/avx2_target_begin.h"
#include "mp3/avx2_vectors.h"
#include "mp3/imdct.h"
// clang-format on

namespace ksound {

namespace {

constexpr int kLanes = 8;

// Lines 16 and 17 of sub-band i, as the two low floats.
inline __m128 LastPair(const float* subbands, int i) {
  return _mm_castsi128_ps(
      _mm_loadl_epi64(reinterpret_cast<const __m128i*>(subbands + kLinesPerSubband * i + 16)));
}

// Line k of eight consecutive sub-bands (18 lines each) into values[k]:
// lines 0..15 by two transposed 8 x 8 blocks, lines 16 and 17 from the
// sub-bands' last pairs (gathers are slow on some processors).
inline void LoadTransposed(const float* subbands, Float8 (&values)[18]) {
  for (int half = 0; half < 2; ++half) {
    __m256 block[8];
    for (int i = 0; i < 8; ++i)
      block[i] = _mm256_loadu_ps(subbands + kLinesPerSubband * i + 8 * half);
    Transpose8(block);
    for (int k = 0; k < 8; ++k) values[8 * half + k] = block[k];
  }
  const auto pairs = [subbands](int i, int j) {
    return _mm_movelh_ps(LastPair(subbands, i), LastPair(subbands, j));
  };
  // Sub-bands 0, 1 | 4, 5 and 2, 3 | 6, 7, each as line 16, line 17.
  const __m256 a = _mm256_set_m128(pairs(4, 5), pairs(0, 1));
  const __m256 b = _mm256_set_m128(pairs(6, 7), pairs(2, 3));
  values[16] = _mm256_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0));
  values[17] = _mm256_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1));
}

// Sub-bands first .. first + 7 through transform(values, previous overlap,
// time slots, new overlap), every argument 18 vectors of the eight
// sub-bands: values read from input (the spectrum as it came), the overlap
// written to current and the time slots, frequency-inverted, to
// hybridOutput.
template <typename Transform>
inline void Subbands8(const float* input, float* current, const float* previous,
                      float* hybridOutput, int32_t first, Transform transform) {
  Float8 values[18], overlapIn[18], time[18], overlap[18];
  LoadTransposed(input + kLinesPerSubband * first, values);
  LoadTransposed(previous + kLinesPerSubband * first, overlapIn);
  transform(values, overlapIn, time, overlap);

  // The sign bits of the lanes that hold odd sub-bands.
  const __m256i oddLanes = _mm256_setr_epi32(0, INT_MIN, 0, INT_MIN, 0, INT_MIN, 0, INT_MIN);
  const __m256 oddSubbands = _mm256_castsi256_ps(
      (first & 1) ? _mm256_xor_si256(oddLanes, _mm256_set1_epi32(INT_MIN)) : oddLanes);
  for (int t = 0; t < 18; ++t) {
    const __m256 out = (t & 1) ? _mm256_xor_ps(time[t], oddSubbands) : __m256(time[t]);
    _mm256_storeu_ps(hybridOutput + kSubbands * t + first, out);
  }

  // The new overlap, by time slot, transposed into the sub-bands' lines.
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

// Groups of eight sub-bands from begin to end (at least eight): from begin,
// begin + 8, ... and, when the count is no multiple of 8, from end - 8,
// overlapping the group before. The overlapped sub-bands are transformed
// twice from the same input, which is therefore a copy that no group
// overwrites.
template <typename Transform>
inline void SubbandGroups(const float* input, float* current, const float* previous,
                          float* hybridOutput, int32_t begin, int32_t end, Transform transform) {
  for (int32_t first = begin; first < end; first += kLanes) {
    const int32_t start = first + kLanes <= end ? first : end - kLanes;
    Subbands8(input, current, previous, hybridOutput, start, transform);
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

// ClearSilentSubbands with vectors: per time slot, each vector of eight
// sub-bands that meets from .. to - 1 keeps its other lanes.
inline void ClearColumns(float* hybridOutput, int32_t from, int32_t to) {
  if (from >= to) return;
  __m256 keep[kSubbands / kLanes];
  const int32_t firstVector = from / kLanes;
  const int32_t endVector = (to + kLanes - 1) / kLanes;
  for (int32_t v = firstVector; v < endVector; ++v) {
    // Lanes below `from` or from `to` on keep their values.
    const __m256i silent =
        _mm256_andnot_si256(FirstLanes(from - kLanes * v), FirstLanes(to - kLanes * v));
    keep[v] = _mm256_castsi256_ps(_mm256_xor_si256(silent, _mm256_set1_epi32(-1)));
  }
  for (int t = 0; t < kLinesPerSubband; ++t) {
    float* row = hybridOutput + kSubbands * t;
    for (int32_t v = firstVector; v < endVector; ++v) {
      float* at = row + kLanes * v;
      _mm256_storeu_ps(at, _mm256_and_ps(_mm256_loadu_ps(at), keep[v]));
    }
  }
}

int32_t HybridTransformAvx2(const DecoderTables& tables, SpectrumCell* current,
                            const SpectrumCell* previous, int32_t blockType, int32_t longEnd,
                            int32_t lineCount, int32_t previousLineCount, int32_t usedSubbands,
                            float* hybridOutput, int32_t mixedBlockFlag) {
  const int32_t limit = HybridSubbandLimit(usedSubbands);
  const int32_t longSubbands = SubbandsOf(longEnd, limit);
  const int32_t contentSubbands = std::max(SubbandsOf(lineCount, limit), longSubbands);
  int32_t done = 0;
  if (!(mixedBlockFlag != 0 && blockType != 2)) {
    float input[kLinesPerSubband * kSubbands];
    std::memcpy(input, current,
                sizeof(float) * kLinesPerSubband * static_cast<size_t>(contentSubbands));
    float* overlap = &current[0].value;
    const float* overlapIn = &previous[0].value;
    if (longSubbands >= kLanes) {
      const float* window = LongWindow(tables, blockType);
      SubbandGroups(input, overlap, overlapIn, hybridOutput, 0, longSubbands,
                    [&](Float8* u, const Float8* prev, Float8* time, Float8* next) {
                      LongImdctOf(u, tables);
                      for (int t = 0; t < 18; ++t) {
                        time[t] = window[t] * (t < 9 ? u[9 + t] : u[26 - t]) + prev[t];
                        next[t] = window[18 + t] * (t < 9 ? u[8 - t] : u[t - 9]);
                      }
                    });
      done = longSubbands;
    } else if (contentSubbands - longSubbands >= kLanes) {
      // A mixed block's few long sub-bands one by one, then its short part
      // in groups.
      TransformLongSubbands(tables, blockType, current, previous, hybridOutput, 0, longSubbands);
      InvertOddSubbandsFrom(0, hybridOutput, kLinesPerSubband * longSubbands);
      done = longSubbands;
    }
    if (contentSubbands - longSubbands >= kLanes) {
      const float* window = tables.imdctWindows[2];
      SubbandGroups(input, overlap, overlapIn, hybridOutput, longSubbands, contentSubbands,
                    [&](Float8* u, const Float8* prev, Float8* time, Float8* next) {
                      ShortImdctOf(u, tables);
                      ShortWindowsOf(u, window, prev, time, next);
                    });
      done = contentSubbands;
    }
  }
  const int32_t lines =
      HybridTransformFrom(done, tables, current, previous, blockType, longEnd, lineCount,
                          previousLineCount, usedSubbands, hybridOutput, mixedBlockFlag);
  InvertOddSubbandsFrom(done, hybridOutput, lines);
  ClearColumns(hybridOutput, lines / kLinesPerSubband, limit);
  return lines;
}

}  // namespace ksound

#include "mp3/avx2_target_end.h"

#endif  // KSOUND_X86_KERNELS
