// Scale factors of one granule and channel, read from the positioned reader.
#include "mp3/scale_factors.h"

#include "mp3/kl3_audio_decoder.h"
#include "mp3/static_tables.h"

namespace ksound {

namespace {

// The values pick the row in the second dimension of bandCountTable, so their order must stay
// long, short, mixed.
enum BlockKind { kLongKind = 0, kShortKind = 1, kMixedKind = 2 };

void ReadLongBands(BitReader& reader, int32_t* factors, int first, int count, int slen) {
  for (int b = first; b < first + count; ++b)
    factors[b] = static_cast<int32_t>(reader.ReadBits(slen));
}

// Band by band, and within a band window 0, 1, 2.
void ReadShortBands(BitReader& reader, int32_t* factors, int first, int count, int slen) {
  for (int s = first; s < first + count; ++s) {
    for (int w = 0; w < 3; ++w) {
      // Each window owns 13 consecutive entries from the base: window 2, band 5 lands at 23 + 26 +
      // 5 = 54.
      factors[kShortScaleFactorBase + 13 * w + s] = static_cast<int32_t>(reader.ReadBits(slen));
    }
  }
}

struct LsfLayout {
  int layout;
  int slen[4];
};

LsfLayout ChooseOrdinaryLayout(int32_t sfc, bool mixed) {
  // Mixed-radix unpacking: 399 gives 399 >> 4 = 24, hence lengths 4 and 4, then 15 >> 2 = 3 and
  // 399 % 4 = 3.
  if (sfc < 400) return {0, {(sfc >> 4) / 5, (sfc >> 4) % 5, (sfc % 16) >> 2, sfc % 4}};
  if (sfc < 500) {
    const int32_t x = sfc - 400;
    return {1, {(x >> 2) / 5, (x >> 2) % 5, x % 4, 0}};
  }
  const int32_t x = sfc - 500;
  // The mixed row splits the first group into the long part and short
  // bands 3..5, both with the first length.
  if (mixed) return {2, {x / 3, x / 3, x % 3, 0}};
  return {2, {x / 3, x % 3, 0, 0}};
}

// Takes the field without its lowest bit, so a 9-bit field gives at most 255, where x = 11 and the
// lengths are 3 and 2. The fourth length is 0 in every layout here.
LsfLayout ChooseIntensityLayout(int32_t i) {
  if (i < 180) return {3, {i / 36, (i % 36) / 6, i % 6, 0}};
  if (i < 244) {
    const int32_t x = i - 180;
    return {4, {x >> 4, (x >> 2) % 4, x % 4, 0}};
  }
  const int32_t x = i - 244;
  return {5, {x / 3, x % 3, 0, 0}};
}

}  // namespace

void ReadMpeg1ScaleFactors(BitReader& reader, const GranuleInfo& info, int granule, int32_t scfsi,
                           const int32_t* firstGranule, int32_t* factors) {
  // A 9-bit scalefac_compress reaches here only from an MPEG-1 frame inside
  // an MPEG-2 stream; its low 4 bits keep the lookup in the table.
  const int32_t* slen = slenPairTable[info.scalefac_compress & 15];

  if (info.block_type == 2) {
    int32_t longBandsRead = 0;
    if (info.mixed_block_flag) {
      ReadLongBands(reader, factors, 0, 8, slen[0]);
      ReadShortBands(reader, factors, 3, 3, slen[0]);
      longBandsRead = 8;
    } else {
      ReadShortBands(reader, factors, 0, 6, slen[0]);
    }
    ReadShortBands(reader, factors, 6, 6, slen[1]);
    // The long bands it does not code are zeros: a second granule whose scfsi
    // copies them (which no valid stream sets beside a short block) then
    // takes nothing from an older frame, and a stream decodes the same
    // whatever was played before it.
    for (int32_t b = longBandsRead; b < 21; ++b) factors[b] = 0;
    return;
  }

  if (granule == 1) {
    // Groups 0-5, 6-10, 11-15, 16-20 under scfsi bits 8, 4, 2, 1: a set bit
    // reuses the first granule's values.
    static const int kGroupFirst[5] = {0, 6, 11, 16, 21};
    for (int g = 0; g < 4; ++g) {
      const int first = kGroupFirst[g];
      const int count = kGroupFirst[g + 1] - first;
      if (scfsi & (8 >> g)) {
        for (int b = first; b < first + count; ++b) factors[b] = firstGranule[b];
      } else {
        ReadLongBands(reader, factors, first, count, slen[g < 2 ? 0 : 1]);
      }
    }
    return;
  }
  ReadLongBands(reader, factors, 0, 11, slen[0]);
  ReadLongBands(reader, factors, 11, 10, slen[1]);
}

void ReadLsfScaleFactors(BitReader& reader, GranuleInfo& info, bool isIntensityChannel,
                         int32_t* factors, LsfIntensityInfo& intensity) {
  const int32_t sfc = info.scalefac_compress;
  const bool shortBlock = info.block_type == 2;
  const bool mixed = shortBlock && info.mixed_block_flag;
  const int kind = !shortBlock ? kLongKind : (mixed ? kMixedKind : kShortKind);

  LsfLayout chosen;
  int32_t preflag = 0;
  if (isIntensityChannel) {
    // The lowest bit is dropped here because it carries intensity_scale, stored below.
    chosen = ChooseIntensityLayout(sfc >> 1);
  } else {
    chosen = ChooseOrdinaryLayout(sfc, mixed);
    preflag = sfc >= 500 ? 1 : 0;
  }
  const int32_t* row = bandCountTable[chosen.layout][kind];

  if (isIntensityChannel) {
    for (int g = 0; g < 3; ++g) {
      // Three groups are enough: the fourth has length 0 in the intensity layouts, the same
      // highest position IntensityLsf assumes for bands outside the groups.
      intensity.bandCount[g] = row[g];
      intensity.slen[g] = chosen.slen[g];
    }
    intensity.intensity_scale = sfc % 2;
  }
  // Must be set before requantisation, which selects its pretab row by this flag.
  info.preflag = preflag;

  if (kind == kLongKind) {
    int band = 0;
    for (int g = 0; g < 4; ++g) {
      ReadLongBands(reader, factors, band, row[g], chosen.slen[g]);
      band += row[g];
    }
  } else if (kind == kShortKind) {
    int band = 0;
    for (int g = 0; g < 4; ++g) {
      ReadShortBands(reader, factors, band, row[g], chosen.slen[g]);
      band += row[g];
    }
  } else {
    // Group 0 is the six long bands; the short groups then count on from band 3, because the long
    // part replaces short bands 0-2.
    ReadLongBands(reader, factors, 0, 6, chosen.slen[0]);
    int band = 3;
    for (int g = 1; g < 4; ++g) {
      ReadShortBands(reader, factors, band, row[g], chosen.slen[g]);
      band += row[g];
    }
  }
}

void KL3AudioDecoder::ReadScaleFactorsMpeg1(int slot, int ch) {
  // Slot 0 must be read before slot 1, which may copy from its factors.
  ReadMpeg1ScaleFactors(bitReader, granuleInfo[slot][ch], slot, scfsi[ch], scaleFactors[0][ch],
                        scaleFactors[slot][ch]);
}

void KL3AudioDecoder::ReadScaleFactorsLsf(int slot, int ch, bool isIntensityChannel) {
  // lsfIntensityInfo is not kept per slot, so a slot's intensity stereo must run before the next
  // intensity channel is read.
  ReadLsfScaleFactors(bitReader, granuleInfo[slot][ch], isIntensityChannel, scaleFactors[slot][ch],
                      lsfIntensityInfo);
}

}  // namespace ksound
