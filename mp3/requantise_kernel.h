// The body of the requantisation, written once for the portable code
// (requantise.cpp) and the AVX2 code (requantise_avx2.cpp), which differ
// only in how they convert the long bands in place
// (convertLongBands(bandFactors, bandCount, lines, cells) -> LongPart, with
// bandFactors[b] the factor of long band b for b < bandCount and 0 above it,
// up to kBandFactorCount); the short part, with its reordering, is the same.
// Internal linkage on purpose: each file compiles it for its own
// instruction set.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstring>

#include "mp3/requantise.h"
#include "mp3/scale_factors.h"
#include "mp3/static_tables.h"

namespace ksound {

// Room for a vector of eight factors read from any long band on.
constexpr int kBandFactorCount = 22 + 8;

namespace {

// v * |v|^(1/3) * factor for a value outside the table, in double and
// rounded once. The magnitude's power is looked up (LargePower: exactly
// the product the cube root gives, cbrt(a) * a, for a up to the largest
// value a stream can code), so the result is the same float; the sign is
// applied to the product, which rounds symmetrically.
inline float DequantiseLarge(int32_t v, float factor) {
  const uint32_t magnitude = v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
  if (__builtin_expect(magnitude < kLargePowerCount, 1)) {
    const double power = LargePower(magnitude);
    return static_cast<float>((v < 0 ? -power : power) * factor);
  }
  return static_cast<float>(std::cbrt(std::fabs(static_cast<double>(v))) * v * factor);
}

// v * |v|^(1/3) * factor; the table covers -32..31 and is far the common
// case. Its entry for 0 is 0, so a zero needs no test of its own: 0 x factor
// is +0.0, all bits zero like the integer.
inline float Dequantise(int32_t v, float factor, const float* pow43) {
  const uint32_t index = static_cast<uint32_t>(v) + 32u;
  if (__builtin_expect(index < 64u, 1)) return pow43[index] * factor;
  return DequantiseLarge(v, factor);
}

// Where the long bands' conversion stopped: the end of the band that
// reaches the data's end (or of the last long band), and the last band with
// a non-zero value (-1 for none).
struct LongPart {
  int32_t end;
  int32_t last;
};

template <typename ConvertLongBands>
void RequantiseWith(ConvertLongBands convertLongBands, const GranuleInfo& info,
                    const int32_t* factors, const int32_t* bandWidths, int32_t mixedLongBands,
                    const RequantTables& t, float* scratch, SpectrumCell* cells, int32_t& lines,
                    RequantInfo& result) {
  int32_t longBands = 22;
  int32_t firstShort = 12;
  if (info.block_type == 2) {
    longBands = info.mixed_block_flag ? mixedLongBands : 0;
    firstShort = info.mixed_block_flag ? 3 : 0;
  }
  result.firstShortBand = firstShort;
  result.longBandCount = longBands;

  const float gain = t.gainTable[info.global_gain + 6];
  const float(*bandGain)[32] = t.scaleFactorGain[info.scalefac_scale];
  const int32_t* pretab = pretabTable[info.preflag];

  float bandFactors[kBandFactorCount] = {};
  for (int32_t b = 0; b < longBands; ++b) bandFactors[b] = gain * bandGain[pretab[b]][factors[b]];
  // Whole bands are converted, up to the one that reaches the data's end.
  int32_t line = 0;
  int32_t last = -1;
  if (longBands > 0) {
    const LongPart part = convertLongBands(bandFactors, longBands, lines, cells);
    line = part.end;
    last = part.last;
  }
  result.lastNonzeroLongBand = last;
  result.lastNonzeroBand = last;
  result.isShort = 0;
  if (firstShort == 12) return;

  float windowGain[3];
  for (int w = 0; w < 3; ++w) {
    windowGain[w] = gain * t.subblockGainTable[info.subblock_gain[w]];
    result.lastNonzeroShortBand[w] = firstShort - 1;
  }
  const int32_t start = line;
  int32_t scratchBand = 0;
  for (int32_t s = firstShort; s <= 12; ++s) {
    const int32_t width = bandWidths[22 + s];
    for (int w = 0; w < 3; ++w) {
      const float factor = bandGain[0][factors[kShortScaleFactorBase + 13 * w + s]] * windowGain[w];
      uint32_t any = 0;
      for (int32_t k = 0; k < width; ++k) {
        const int32_t v = cells[line + k].quantised;
        any |= static_cast<uint32_t>(v);
        scratch[scratchBand + 3 * k + w] = Dequantise(v, factor, t.pow43Table);
      }
      if (any != 0) result.lastNonzeroShortBand[w] = s;
      line += width;
    }
    scratchBand += 3 * width;
    if (line >= lines) break;
  }
  std::memcpy(cells + start, scratch, sizeof(float) * static_cast<size_t>(line - start));
  lines = line;
  result.lastNonzeroBand = std::max({result.lastNonzeroShortBand[0], result.lastNonzeroShortBand[1],
                                     result.lastNonzeroShortBand[2]});
  result.isShort = 1;
}

}  // namespace

}  // namespace ksound
