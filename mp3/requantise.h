// Requantisation of one granule and channel as a free function of its side
// information, scale factors and band layout; the decoder's Requantise wraps
// it.
#pragma once

#include <cstdint>

#include "mp3/decoder_tables.h"
#include "mp3/side_info.h"
#include "mp3/spectrum_cell.h"

namespace ksound {

// Band layout of a requantised granule and channel, and where its data ends.
// A part with no non-zero value records the band below its first one (-1 for
// long bands and short blocks, 2 for the short part of a mixed block), so
// that "empty" never reads as "data in the first band": intensity stereo
// starts one band above these values.
struct RequantInfo {
  int32_t isShort;
  int32_t
      lastNonzeroBand;     // long block: lastNonzeroLongBand; else the largest lastNonzeroShortBand
  int32_t firstShortBand;  // 0 short, 3 mixed, 12 long
  int32_t longBandCount;   // 22 long, 0 short, mixedLongBands mixed
  int32_t lastNonzeroShortBand[3];  // per window
  int32_t lastNonzeroLongBand;      // of the long bands (all of them, or a mixed block's long part)
};

// cbrt(a) * a in double for a = 1 .. kLargePowerCount - 1 (15 plus the
// largest 13-bit escape, the largest magnitude a Huffman pair can code),
// computed once per magnitude and then looked up.
constexpr uint32_t kLargePowerCount = 15u + 8191u + 1u;
double LargePower(uint32_t magnitude);

// The long band of each of a granule's lines, from the stream's 22 long
// band widths; lines past the last band, and the eight entries after the
// granule's lines that vector reads may take, count as band 21.
constexpr int kLongBandMapSize = kGranuleLines + 8;
void MapLinesToLongBands(const int32_t* bandWidths, uint8_t* longBandOfLine);

// Converts the quantised cells to floats in 16-bit sample units, in place,
// band by band up to the band that reaches lines; short-block values are
// regrouped (through scratch, 576 floats) so that the three windows of each
// line sit side by side, and lines then covers the bands converted. factors
// are the channel's scale factors (scale_factors.h), bandWidths the stream's
// 22 long and 13 short widths, longBandOfLine their map from
// MapLinesToLongBands.
void RequantiseChannel(const GranuleInfo& info, const int32_t* factors, const int32_t* bandWidths,
                       const uint8_t* longBandOfLine, int32_t mixedLongBands,
                       const RequantTables& tables, float* scratch, SpectrumCell* cells,
                       int32_t& lines, RequantInfo& result);
// The same with AVX2 (requantise_avx2.cpp), for processors that have it:
// the same values.
void RequantiseChannelAvx2(const GranuleInfo& info, const int32_t* factors,
                           const int32_t* bandWidths, const uint8_t* longBandOfLine,
                           int32_t mixedLongBands, const RequantTables& tables, float* scratch,
                           SpectrumCell* cells, int32_t& lines, RequantInfo& result);

}  // namespace ksound
