// Requantisation with AVX2: the long bands' lines converted eight at a
// time in one pass, whatever the band widths, so that no loop count depends
// on them. Each line's value is looked up in the 64-entry table by
// permutes (no gather, which is slow on some processors) and multiplied by
// its band's factor, picked from a vector of the
// factors of the eight bands from the first line's on (eight lines span at
// most eight bands): the same product as the portable code, so the same
// floats. Values outside the table are then converted one by one through
// the portable conversion.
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
#include "mp3/avx2_vectors.h"
#include "mp3/requantise_kernel.h"
// clang-format on

namespace ksound {

namespace {

// The table's entries for magnitudes 0 .. 31, four vectors of eight. The
// entry of -m is the negated entry of m (both are the same product with
// the sign of v), so a value's entry is its magnitude's with its sign.
struct PowerVectors {
  __m256 quarter[4];
  explicit PowerVectors(const float* pow43) {
    for (int q = 0; q < 4; ++q) quarter[q] = _mm256_loadu_ps(pow43 + 32 + 8 * q);
  }
  // The entries of magnitudes 0 .. 31 (bits above 4 ignored).
  __m256 Lookup(__m256i magnitude) const {
    const __m256 bit3 = _mm256_castsi256_ps(_mm256_slli_epi32(magnitude, 28));
    const __m256 bit4 = _mm256_castsi256_ps(_mm256_slli_epi32(magnitude, 27));
    const __m256 low = _mm256_blendv_ps(_mm256_permutevar8x32_ps(quarter[0], magnitude),
                                        _mm256_permutevar8x32_ps(quarter[1], magnitude), bit3);
    const __m256 high = _mm256_blendv_ps(_mm256_permutevar8x32_ps(quarter[2], magnitude),
                                         _mm256_permutevar8x32_ps(quarter[3], magnitude), bit3);
    return _mm256_blendv_ps(low, high, bit4);
  }
};

// Per lane of a group: 1 + the line's band where its value is non-zero,
// else 0.
inline __m256i NonzeroBands(__m256i v, __m256i bands) {
  const __m256i zero = _mm256_cmpeq_epi32(v, _mm256_setzero_si256());
  return _mm256_andnot_si256(zero, _mm256_add_epi32(bands, _mm256_set1_epi32(1)));
}

// One group of eight lines from first: its values (only the lanes of mask
// when kPartial), their bands and factors.
struct Group {
  __m256i stored;  // the cells as they are
  __m256i values;  // the quantised values, 0 outside mask
  __m256i bands;
  __m256 factors;
};

template <bool kPartial>
inline Group LoadGroup(const SpectrumCell* cells, int32_t first, __m256i mask,
                       const float* bandFactors, const uint8_t* longBandOfLine) {
  Group g;
  g.stored = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(&cells[first].quantised));
  g.values = kPartial ? _mm256_and_si256(g.stored, mask) : g.stored;
  const int32_t firstBand = longBandOfLine[first];
  g.bands = _mm256_cvtepu8_epi32(
      _mm_loadl_epi64(reinterpret_cast<const __m128i*>(longBandOfLine + first)));
  g.factors = _mm256_permutevar8x32_ps(_mm256_loadu_ps(bandFactors + firstBand),
                                       _mm256_sub_epi32(g.bands, _mm256_set1_epi32(firstBand)));
  return g;
}

// The group converted in place. Only the lanes of mask when kPartial: the
// others are written back as they were, since masked stores are slow on
// some processors. Values of magnitude 32 and more (few, in loud bands) are
// converted afterwards one by one, through the portable conversion.
template <bool kPartial>
inline void ConvertGroup(SpectrumCell* cells, int32_t first, __m256i mask, const Group& g,
                         const PowerVectors& powers, const float* pow43) {
  const __m256i magnitude = _mm256_abs_epi32(g.values);
  const __m256i sign = _mm256_and_si256(g.values, _mm256_set1_epi32(INT32_MIN));
  const __m256 power = _mm256_xor_ps(powers.Lookup(magnitude), _mm256_castsi256_ps(sign));
  __m256 converted = _mm256_mul_ps(power, g.factors);
  if (kPartial) {
    converted =
        _mm256_blendv_ps(_mm256_castsi256_ps(g.stored), converted, _mm256_castsi256_ps(mask));
  }
  _mm256_storeu_ps(&cells[first].value, converted);
  // abs leaves INT32_MIN as it is: outside the table too.
  const __m256i inTable = _mm256_cmpeq_epi32(_mm256_and_si256(magnitude, _mm256_set1_epi32(~31)),
                                             _mm256_setzero_si256());
  uint32_t large = ~static_cast<uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(inTable))) & 0xFFu;
  if (__builtin_expect(large != 0, 0)) {
    alignas(32) float laneFactors[8];
    alignas(32) int32_t laneValues[8];
    _mm256_store_ps(laneFactors, g.factors);
    _mm256_store_si256(reinterpret_cast<__m256i*>(laneValues), g.values);
    do {
      const int k = __builtin_ctz(large);
      cells[first + k].value = Dequantise(laneValues[k], laneFactors[k], pow43);
      large &= large - 1;
    } while (large != 0);
  }
}

// The long bands up to the one that reaches dataEnd (band 0 when there is
// no data), at most the last of bandCount: the portable loop's extent.
LongPart ConvertLongBands(const float* bandFactors, int32_t bandCount, int32_t dataEnd,
                          SpectrumCell* cells, const int32_t* bandWidths,
                          const uint8_t* longBandOfLine, const float* pow43) {
  const int32_t reaching =
      dataEnd > 0 ? longBandOfLine[std::min<int32_t>(dataEnd, kGranuleLines) - 1] : 0;
  const int32_t lastBand = std::min<int32_t>(reaching, bandCount - 1);
  int32_t end = 0;
  for (int32_t b = 0; b < 22; ++b) end += b <= lastBand ? bandWidths[b] : 0;
  const PowerVectors powers(pow43);
  const __m256i all = _mm256_set1_epi32(-1);
  __m256i nonzeroBand = _mm256_setzero_si256();
  int32_t i = 0;
  for (; i + 8 <= end; i += 8) {
    const Group g = LoadGroup<false>(cells, i, all, bandFactors, longBandOfLine);
    nonzeroBand = _mm256_max_epu32(nonzeroBand, NonzeroBands(g.values, g.bands));
    ConvertGroup<false>(cells, i, all, g, powers, pow43);
  }
  if (i < end) {
    const __m256i mask = FirstLanes(end - i);
    const Group g = LoadGroup<true>(cells, i, mask, bandFactors, longBandOfLine);
    nonzeroBand = _mm256_max_epu32(nonzeroBand, NonzeroBands(g.values, g.bands));
    ConvertGroup<true>(cells, i, mask, g, powers, pow43);
  }
  __m128i m =
      _mm_max_epu32(_mm256_castsi256_si128(nonzeroBand), _mm256_extracti128_si256(nonzeroBand, 1));
  m = _mm_max_epu32(m, _mm_shuffle_epi32(m, 0x4E));
  m = _mm_max_epu32(m, _mm_shuffle_epi32(m, 0xB1));
  return LongPart{end, _mm_cvtsi128_si32(m) - 1};
}

}  // namespace

void RequantiseChannelAvx2(const GranuleInfo& info, const int32_t* factors,
                           const int32_t* bandWidths, const uint8_t* longBandOfLine,
                           int32_t mixedLongBands, const RequantTables& tables, float* scratch,
                           SpectrumCell* cells, int32_t& lines, RequantInfo& result) {
  const float* pow43 = tables.pow43Table;
  const auto convertLongBands = [bandWidths, longBandOfLine, pow43](
                                    const float* bandFactors, int32_t bandCount, int32_t dataEnd,
                                    SpectrumCell* band) {
    return ConvertLongBands(bandFactors, bandCount, dataEnd, band, bandWidths, longBandOfLine,
                            pow43);
  };
  RequantiseWith(convertLongBands, info, factors, bandWidths, mixedLongBands, tables, scratch,
                 cells, lines, result);
}

}  // namespace ksound

#include "mp3/avx2_target_end.h"

#endif  // KSOUND_X86_KERNELS
