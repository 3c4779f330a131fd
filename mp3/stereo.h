// The joint-stereo stages of one granule slot as free functions of the two
// channels' spectra and layouts; the decoder's ApplyMidSide,
// ApplyIntensityMpeg1 and ApplyIntensityLsf wrap them.
#pragma once

#include <cstdint>

#include "mp3/decoder_tables.h"
#include "mp3/requantise.h"
#include "mp3/scale_factors.h"
#include "mp3/spectrum_cell.h"

namespace ksound {

// What intensity stereo reads and writes of a granule slot.
struct IntensityChannels {
  SpectrumCell* left;
  SpectrumCell* right;
  const RequantInfo* leftInfo;
  const RequantInfo* rightInfo;
  const int32_t* rightFactors;  // the right channel's scale factors (the positions)
  int32_t leftLines;            // the left channel's nonzeroLines
  const int32_t* bandWidths;    // the stream's 22 long and 13 short widths
  const int32_t* bandEnds;      // and ends
};

// Lines [0, bound) of both channels: left + right and left - right.
void MidSide(SpectrumCell* left, SpectrumCell* right, int32_t bound);
// How far mid/side reaches: with intensity, to the start of the right
// channel's intensity region, else to the longer channel's lines.
int32_t MidSideBound(bool intensityStereo, const RequantInfo& right, const int32_t* bandEnds,
                     int32_t leftLines, int32_t rightLines);
// Intensity stereo above the right channel's data with the pairs of the
// stream's mid/side row: MPEG-1 (mpeg1IntensityPairs[msStereo]), MPEG-2 and
// MPEG 2.5 (lsfIntensityPairs[intensity_scale][msStereo], with the layout of
// the right channel's positions).
void IntensityMpeg1(const IntensityChannels& channels, const FloatPair* pairs);
void IntensityLsf(const IntensityChannels& channels, const LsfIntensityInfo& layout,
                  const FloatPair* pairs);

}  // namespace ksound
