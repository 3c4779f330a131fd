// Joint stereo of one granule slot: mid/side, then intensity, then the line
// counts of both channels evened out.
#include <algorithm>

#include "mp3/kl3_audio_decoder.h"

namespace {

// Positions above 7 cannot be formed from the table; they are treated like 7,
// a band that is not intensity coded.
inline int Mpeg1Position(int32_t factor) { return std::min(factor, 7); }

inline void ApplyPair(SpectrumCell& left, SpectrumCell& right, const FloatPair& pair) {
  const float l = left.value;
  right.value = l * pair.second;
  left.value = l * pair.first;
}

}  // namespace

void KL3AudioDecoder::ProcessStereo(int slot) {
  if (msStereo) {
    int32_t bound;
    if (intensityStereo) {
      // Mid/side stops where the right channel's intensity region begins.
      const RequantInfo& right = requantInfo[slot][1];
      bound = bandEnds[22 * right.isShort + right.lastNonzeroBand];
    } else {
      bound = std::max(nonzeroLines[slot][0], nonzeroLines[slot][1]);
    }
    ApplyMidSide(slot, bound);
  }
  if (intensityStereo) {
    if (versionBit == 1) {
      ApplyIntensityMpeg1(slot);
    } else {
      ApplyIntensityLsf(slot);
    }
  }
  // After intensity the right channel carries data as far as the left.
  if (modeExtension != 0) {
    const int32_t lines = std::max(nonzeroLines[slot][0], nonzeroLines[slot][1]);
    nonzeroLines[slot][0] = lines;
    nonzeroLines[slot][1] = lines;
  }
}

void KL3AudioDecoder::ApplyMidSide(int slot, int bound) {
  SpectrumCell* left = spectrum[0][slot];
  SpectrumCell* right = spectrum[1][slot];
  // The 1/sqrt(2) of the mid/side matrix is already in global_gain.
  for (int i = 0; i < bound; ++i) {
    const float mid = left[i].value;
    const float side = right[i].value;
    left[i].value = mid + side;
    right[i].value = mid - side;
  }
}

void KL3AudioDecoder::ApplyIntensityMpeg1(int slot) {
  const RequantInfo& info = requantInfo[slot][1];
  const int32_t* factors = scaleFactors[slot][1];
  const FloatPair* pairs = tables.mpeg1IntensityPairs[msStereo];
  SpectrumCell* left = spectrum[0][slot];
  SpectrumCell* right = spectrum[1][slot];
  const int32_t last = info.lastNonzeroBand;
  int32_t line = bandEnds[22 * info.isShort + last];
  // Only lines the left channel may fill are worth processing.
  int32_t budget = nonzeroLines[slot][0] - line;

  if (!info.isShort) {
    for (int32_t b = last + 1; b <= 20; ++b) {
      const FloatPair& pair = pairs[Mpeg1Position(factors[b])];
      for (int32_t k = 0; k < bandWidths[b]; ++k, ++line) {
        if (--budget < 0) return;
        ApplyPair(left[line], right[line], pair);
      }
    }
    return;
  }
  // The three windows share the start band, the highest of the right channel's.
  for (int32_t s = last + 1; s <= 11; ++s) {
    const FloatPair* windowPair[3];
    for (int w = 0; w < 3; ++w) {
      windowPair[w] = &pairs[Mpeg1Position(factors[kShortScaleFactorBase + 13 * w + s])];
    }
    for (int32_t k = 0; k < bandWidths[22 + s]; ++k, line += 3) {
      budget -= 3;
      if (budget < 0) return;
      for (int w = 0; w < 3; ++w) ApplyPair(left[line + w], right[line + w], *windowPair[w]);
    }
  }
}

void KL3AudioDecoder::ApplyIntensityLsf(int slot) {
  const RequantInfo& info = requantInfo[slot][1];
  const int32_t* factors = scaleFactors[slot][1];
  const FloatPair* pairs = tables.lsfIntensityPairs[lsfIntensityInfo.intensity_scale][msStereo];
  SpectrumCell* left = spectrum[0][slot];
  SpectrumCell* right = spectrum[1][slot];

  // The highest position of each band; the pair index is that plus the band's
  // position, so a band at its highest position gets the pair of a band that
  // is not intensity coded. Both are below 32, so the index stays below 63.
  int32_t maxPosition[22] = {};
  int band = 0;
  for (int g = 0; g < 3; ++g) {
    const int32_t highest = (1 << lsfIntensityInfo.slen[g]) - 1;
    for (int32_t n = 0; n < lsfIntensityInfo.bandCount[g] && band < 22; ++n) maxPosition[band++] = highest;
  }

  if (!info.isShort) {
    const int32_t last = info.lastNonzeroBand;
    int32_t line = bandEnds[last];
    int32_t budget = nonzeroLines[slot][0] - line;
    for (int32_t b = last + 1; b <= 20; ++b) {
      const FloatPair& pair = pairs[maxPosition[b] + factors[b]];
      for (int32_t k = 0; k < bandWidths[b]; ++k, ++line) {
        if (--budget < 0) return;
        ApplyPair(left[line], right[line], pair);
      }
    }
    return;
  }
  // Each window starts above its own last non-zero band and runs to the
  // left channel's.
  const RequantInfo& leftInfo = requantInfo[slot][0];
  for (int w = 0; w < 3; ++w) {
    const int32_t rightLast = info.lastNonzeroShortBand[w];
    int32_t line = bandEnds[22 + rightLast] + w;
    for (int32_t s = rightLast + 1; s <= leftInfo.lastNonzeroShortBand[w]; ++s) {
      const FloatPair& pair = pairs[maxPosition[s] + factors[kShortScaleFactorBase + 13 * w + s]];
      for (int32_t k = 0; k < bandWidths[22 + s]; ++k, line += 3) ApplyPair(left[line], right[line], pair);
    }
  }
}
