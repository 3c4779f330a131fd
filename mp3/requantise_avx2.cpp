// Requantisation with AVX2: the long bands' values converted eight (or
// four) at a time, each looked up in the 64-entry table by one gather and
// multiplied by the band's factor, the same product as the portable code,
// so the same floats. A group with a value outside the table goes value by
// value through the portable conversion.
#include "mp3/requantise.h"

#include "mp3/dsp_kernels.h"

#if KSOUND_X86_KERNELS

#include <immintrin.h>

// The kernel header's own includes, before the AVX2 region.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "mp3/scale_factors.h"
#include "mp3/static_tables.h"

// clang-format off
#include "mp3/avx2_target_begin.h"
#include "mp3/requantise_kernel.h"
// clang-format on

namespace {

inline void ConvertEachValue(SpectrumCell* cells, int32_t count, float factor, const float* pow43) {
  for (int32_t i = 0; i < count; ++i)
    cells[i].value = Dequantise(cells[i].quantised, factor, pow43);
}

inline bool DequantiseInPlaceWide(SpectrumCell* cells, int32_t count, float factor,
                                  const float* pow43) {
  int32_t* values = &cells[0].quantised;
  const __m256i bias = _mm256_set1_epi32(32);
  const __m256i outside = _mm256_set1_epi32(~63);
  const __m256 scale = _mm256_set1_ps(factor);
  __m256i any = _mm256_setzero_si256();
  int32_t i = 0;
  for (; i + 8 <= count; i += 8) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(values + i));
    any = _mm256_or_si256(any, v);
    const __m256i index = _mm256_add_epi32(v, bias);
    if (!_mm256_testz_si256(index, outside)) {
      ConvertEachValue(cells + i, 8, factor, pow43);
      continue;
    }
    _mm256_storeu_ps(&cells[i].value, _mm256_mul_ps(_mm256_i32gather_ps(pow43, index, 4), scale));
  }
  __m128i anyHalf = _mm_or_si128(_mm256_castsi256_si128(any), _mm256_extracti128_si256(any, 1));
  if (i + 4 <= count) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(values + i));
    anyHalf = _mm_or_si128(anyHalf, v);
    const __m128i index = _mm_add_epi32(v, _mm256_castsi256_si128(bias));
    if (!_mm_testz_si128(index, _mm256_castsi256_si128(outside))) {
      ConvertEachValue(cells + i, 4, factor, pow43);
    } else {
      _mm_storeu_ps(&cells[i].value,
                    _mm_mul_ps(_mm_i32gather_ps(pow43, index, 4), _mm256_castps256_ps128(scale)));
    }
    i += 4;
  }
  uint32_t rest = 0;
  for (; i < count; ++i) {
    const int32_t v = values[i];
    rest |= static_cast<uint32_t>(v);
    cells[i].value = Dequantise(v, factor, pow43);
  }
  return rest != 0 || !_mm_testz_si128(anyHalf, anyHalf);
}

}  // namespace

void RequantiseChannelAvx2(const GranuleInfo& info, const int32_t* factors,
                           const int32_t* bandWidths, int32_t mixedLongBands,
                           const RequantTables& tables, float* scratch, SpectrumCell* cells,
                           int32_t& lines, RequantInfo& result) {
  const auto inPlace = [](SpectrumCell* band, int32_t count, float factor, const float* pow43) {
    return DequantiseInPlaceWide(band, count, factor, pow43);
  };
  RequantiseWith(inPlace, info, factors, bandWidths, mixedLongBands, tables, scratch, cells, lines,
                 result);
}

#include "mp3/avx2_target_end.h"

#endif  // KSOUND_X86_KERNELS
