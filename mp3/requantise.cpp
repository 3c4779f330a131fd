// Requantisation: integer cells become floats in 16-bit sample units, scaled
// by global gain, scale factors, pre-emphasis and sub-block gains; short-block
// values are regrouped so the three windows of each line sit side by side.
#include "mp3/requantise.h"

#include <atomic>
#include <cmath>
#include <cstring>

#include "mp3/kl3_audio_decoder.h"
#include "mp3/requantise_kernel.h"

namespace ksound {

namespace {

// Converts count cells in place; true if any of them was non-zero.
inline bool DequantiseInPlace(SpectrumCell* cells, int32_t count, float factor,
                              const float* pow43) {
  uint32_t any = 0;
  for (int32_t i = 0; i < count; ++i) {
    const int32_t v = cells[i].quantised;
    any |= static_cast<uint32_t>(v);
    cells[i].value = Dequantise(v, factor, pow43);
  }
  return any != 0;
}

}  // namespace

double LargePower(uint32_t magnitude) {
  // Filled entry by entry as values occur, so a stream pays only for the
  // magnitudes it codes; 0 marks an entry not computed yet (the product is
  // never 0 here). Decoders on several threads may compute the same entry at
  // once: they store the same bits.
  static std::atomic<uint64_t> powers[kLargePowerCount];
  static_assert(std::atomic<uint64_t>::is_always_lock_free, "plain loads and stores");
  uint64_t bits = powers[magnitude].load(std::memory_order_relaxed);
  double power;
  if (__builtin_expect(bits == 0, 0)) {
    power = std::cbrt(static_cast<double>(magnitude)) * static_cast<double>(magnitude);
    std::memcpy(&bits, &power, sizeof bits);
    powers[magnitude].store(bits, std::memory_order_relaxed);
  } else {
    std::memcpy(&power, &bits, sizeof power);
  }
  return power;
}

void MapLinesToLongBands(const int32_t* bandWidths, uint8_t* longBandOfLine) {
  int32_t line = 0;
  for (int32_t b = 0; b < 22; ++b) {
    for (int32_t k = 0; k < bandWidths[b] && line < kLongBandMapSize; ++k) {
      longBandOfLine[line++] = static_cast<uint8_t>(b);
    }
  }
  for (; line < kLongBandMapSize; ++line) longBandOfLine[line] = 21;
}

void RequantiseChannel(const GranuleInfo& info, const int32_t* factors, const int32_t* bandWidths,
                       const uint8_t* /*longBandOfLine*/, int32_t mixedLongBands,
                       const RequantTables& tables, float* scratch, SpectrumCell* cells,
                       int32_t& lines, RequantInfo& result) {
  const float* pow43 = tables.pow43Table;
  const auto convertLongBands = [bandWidths, pow43](const float* bandFactors, int32_t bandCount,
                                                    int32_t dataEnd, SpectrumCell* band) {
    LongPart part{0, -1};
    for (int32_t b = 0; b < bandCount; ++b) {
      if (DequantiseInPlace(band + part.end, bandWidths[b], bandFactors[b], pow43)) part.last = b;
      part.end += bandWidths[b];
      if (part.end >= dataEnd) break;
    }
    return part;
  };
  RequantiseWith(convertLongBands, info, factors, bandWidths, mixedLongBands, tables, scratch,
                 cells, lines, result);
}

void KL3AudioDecoder::Requantise(int slot, int ch) {
  dsp->requantise(granuleInfo[slot][ch], scaleFactors[slot][ch], bandWidths, longBandOfLine,
                  mixedLongBands, tables.requant, tables.requant.reorderScratch, spectrum[ch][slot],
                  nonzeroLines[slot][ch], requantInfo[slot][ch]);
}

}  // namespace ksound
