// Joint stereo of one granule slot: mid/side, then intensity, then the line
// counts of both channels evened out.
//
// Intensity covers what lies above the right channel's data, as the MPEG
// standard decodes it: a long block from the band above the right channel's
// last non-zero band, a short block window by window from the band above that
// window's own last non-zero band. A part with no non-zero value at all is
// intensity coded from its first band (Requantise records such a part as the
// band below its first one). In a mixed block whose short part is empty in all
// three windows, intensity reaches down into the long part, again from above
// its last non-zero band.
#include "mp3/stereo.h"

#include <algorithm>

#include "mp3/kl3_audio_decoder.h"

namespace ksound {

namespace {

// Positions above 7 cannot be formed from the table; they are treated like 7,
// a band that is not intensity coded.
inline int Mpeg1Position(int32_t factor) { return std::min(factor, 7); }

inline void ApplyPair(SpectrumCell& left, SpectrumCell& right, const FloatPair& pair) {
  const float l = left.value;
  right.value = l * pair.second;
  left.value = l * pair.first;
}

// First line of long band b and of short band s (interleaved lines).
inline int32_t LongBandStart(const int32_t* bandEnds, int32_t b) {
  return b == 0 ? 0 : bandEnds[b - 1];
}
inline int32_t ShortBandStart(const int32_t* bandEnds, int32_t s) {
  return s == 0 ? 0 : bandEnds[22 + s - 1];
}

// The line where the right channel's data ends; intensity covers what lies
// above it and mid/side what lies below. For a short block this is the end of
// the highest window: the other windows' intensity lines below it have a zero
// right value, which mid/side leaves as it found them on the left.
int32_t RightDataEnd(const RequantInfo& right, const int32_t* bandEnds) {
  if (!right.isShort) return LongBandStart(bandEnds, right.lastNonzeroBand + 1);
  if (right.lastNonzeroBand >= right.firstShortBand)
    return ShortBandStart(bandEnds, right.lastNonzeroBand + 1);
  // Short part empty: a mixed block's long part decides (a short block has none).
  return LongBandStart(bandEnds, std::min(right.lastNonzeroLongBand + 1, right.longBandCount));
}

struct IntensityTarget {
  SpectrumCell* left;
  SpectrumCell* right;
  const int32_t* bandWidths;
  const int32_t* bandEnds;
  int32_t lineLimit;  // lines from here on are left alone
};

// Long bands first..end - 1, each with the pair pairOf(band).
template <typename PairOf>
void IntensityLongBands(const IntensityTarget& t, int32_t first, int32_t end, PairOf pairOf) {
  int32_t line = LongBandStart(t.bandEnds, first);
  for (int32_t b = first; b < end; ++b) {
    const FloatPair& pair = pairOf(b);
    const int32_t bandEnd = std::min(line + t.bandWidths[b], t.lineLimit);
    for (; line < bandEnd; ++line) ApplyPair(t.left[line], t.right[line], pair);
    if (line >= t.lineLimit) return;
  }
}

// Short bands first..end - 1 of window w (every third interleaved line).
template <typename PairOf>
void IntensityShortWindow(const IntensityTarget& t, int w, int32_t first, int32_t end,
                          PairOf pairOf) {
  int32_t line = ShortBandStart(t.bandEnds, first) + w;
  for (int32_t s = first; s < end; ++s) {
    const FloatPair& pair = pairOf(s);
    for (int32_t k = 0; k < t.bandWidths[22 + s]; ++k, line += 3) {
      if (line >= t.lineLimit) return;
      ApplyPair(t.left[line], t.right[line], pair);
    }
  }
}

// True when intensity reaches into a mixed block's long part: no window of
// its short part holds a non-zero value (for a short block the long range
// given to IntensityLongBands is empty).
inline bool ShortPartEmpty(const RequantInfo& right) {
  return right.lastNonzeroBand < right.firstShortBand;
}

}  // namespace

int32_t MidSideBound(bool intensityStereo, const RequantInfo& right, const int32_t* bandEnds,
                     int32_t leftLines, int32_t rightLines) {
  // With intensity, mid/side stops where the right channel's intensity region begins.
  return intensityStereo ? RightDataEnd(right, bandEnds) : std::max(leftLines, rightLines);
}

void KL3AudioDecoder::ProcessStereo(int slot) {
  if (msStereo) {
    ApplyMidSide(slot, MidSideBound(intensityStereo != 0, requantInfo[slot][1], bandEnds,
                                    nonzeroLines[slot][0], nonzeroLines[slot][1]));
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

void MidSide(SpectrumCell* left, SpectrumCell* right, int32_t bound) {
  // The 1/sqrt(2) of the mid/side matrix is already in global_gain.
  for (int32_t i = 0; i < bound; ++i) {
    const float mid = left[i].value;
    const float side = right[i].value;
    left[i].value = mid + side;
    right[i].value = mid - side;
  }
}

void KL3AudioDecoder::ApplyMidSide(int slot, int bound) {
  MidSide(spectrum[0][slot], spectrum[1][slot], bound);
}

IntensityChannels KL3AudioDecoder::IntensityChannelsOf(int slot) {
  return IntensityChannels{spectrum[0][slot],
                           spectrum[1][slot],
                           &requantInfo[slot][0],
                           &requantInfo[slot][1],
                           scaleFactors[slot][1],
                           nonzeroLines[slot][0],
                           bandWidths,
                           bandEnds};
}

void KL3AudioDecoder::ApplyIntensityMpeg1(int slot) {
  IntensityMpeg1(IntensityChannelsOf(slot), tables.mpeg1IntensityPairs[msStereo]);
}

void KL3AudioDecoder::ApplyIntensityLsf(int slot) {
  IntensityLsf(IntensityChannelsOf(slot), lsfIntensityInfo,
               tables.lsfIntensityPairs[lsfIntensityInfo.intensity_scale][msStereo]);
}

void IntensityMpeg1(const IntensityChannels& c, const FloatPair* pairs) {
  const RequantInfo& info = *c.rightInfo;
  const int32_t* factors = c.rightFactors;
  // Only lines the left channel may fill are worth processing.
  const IntensityTarget target{c.left, c.right, c.bandWidths, c.bandEnds, c.leftLines};
  auto longPair = [&](int32_t b) -> const FloatPair& { return pairs[Mpeg1Position(factors[b])]; };

  // The top band (long 21, short 12) carries no scale factor. When the band
  // below it is intensity coded, the top band takes that band's position, as
  // the standard's decoder does; otherwise the top band is not intensity
  // coded, and gets that pair (under mid/side, mid/side decoding of a band
  // without side part).
  if (!info.isShort) {
    const int32_t first = info.lastNonzeroBand + 1;
    IntensityLongBands(target, first, 22, [&](int32_t b) -> const FloatPair& {
      if (b < 21) return longPair(b);
      return first < 21 ? longPair(20) : pairs[7];
    });
    return;
  }
  for (int w = 0; w < 3; ++w) {
    const int32_t* windowFactors = factors + kShortScaleFactorBase + 13 * w;
    const int32_t first = info.lastNonzeroShortBand[w] + 1;
    IntensityShortWindow(target, w, first, 13, [&](int32_t s) -> const FloatPair& {
      if (s < 12) return pairs[Mpeg1Position(windowFactors[s])];
      return first < 12 ? pairs[Mpeg1Position(windowFactors[11])] : pairs[7];
    });
  }
  if (ShortPartEmpty(info))
    IntensityLongBands(target, info.lastNonzeroLongBand + 1, info.longBandCount, longPair);
}

void IntensityLsf(const IntensityChannels& c, const LsfIntensityInfo& layout,
                  const FloatPair* pairs) {
  const RequantInfo& info = *c.rightInfo;
  const int32_t* factors = c.rightFactors;

  // The highest position of each band: 2^slen - 1 of the field length its
  // scale factor was read with; bands after the groups have length 0. A mixed
  // block's first group is its long part and the next groups count short
  // bands from band 3, so the short bands' groups start at group 1 there. The
  // pair index is the highest position plus the band's position, so a band at
  // its highest position gets the pair of a band that is not intensity coded.
  // Both are below 32, so the index stays below 63.
  int32_t longMaximum[22] = {};
  int32_t shortMaximum[13] = {};
  auto fillMaxima = [&](int32_t* maxima, int32_t band, int32_t bandLimit, int firstGroup,
                        int lastGroup) {
    for (int g = firstGroup; g <= lastGroup; ++g) {
      const int32_t highest = (1 << layout.slen[g]) - 1;
      for (int32_t n = 0; n < layout.bandCount[g] && band < bandLimit; ++n)
        maxima[band++] = highest;
    }
  };
  if (!info.isShort) {
    fillMaxima(longMaximum, 0, 22, 0, 2);
  } else if (info.longBandCount == 0) {
    fillMaxima(shortMaximum, 0, 13, 0, 2);
  } else {
    fillMaxima(longMaximum, 0, info.longBandCount, 0, 0);
    fillMaxima(shortMaximum, info.firstShortBand, 13, 1, 2);
  }
  auto longPair = [&](int32_t b) -> const FloatPair& { return pairs[longMaximum[b] + factors[b]]; };
  IntensityTarget target{c.left, c.right, c.bandWidths, c.bandEnds, c.leftLines};

  // Long band 21 lies above the line limits of every MPEG-2 and MPEG 2.5 rate.
  if (!info.isShort) {
    IntensityLongBands(target, info.lastNonzeroBand + 1, 21, longPair);
    return;
  }
  if (ShortPartEmpty(info))
    IntensityLongBands(target, info.lastNonzeroLongBand + 1, info.longBandCount, longPair);
  // Each window starts above its own last non-zero band and runs to the
  // left channel's, with no line limit.
  target.lineLimit = kGranuleLines;
  const RequantInfo& leftInfo = *c.leftInfo;
  for (int w = 0; w < 3; ++w) {
    const int32_t* windowFactors = factors + kShortScaleFactorBase + 13 * w;
    IntensityShortWindow(
        target, w, info.lastNonzeroShortBand[w] + 1, leftInfo.lastNonzeroShortBand[w] + 1,
        [&](int32_t s) -> const FloatPair& { return pairs[shortMaximum[s] + windowFactors[s]]; });
  }
}

}  // namespace ksound
