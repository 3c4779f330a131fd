// Scale factors of one granule and channel, read by free functions from a
// positioned bit reader; the decoder's ReadScaleFactorsMpeg1 and
// ReadScaleFactorsLsf wrap them.
#pragma once

#include <cstdint>

#include "mp3/bit_reader.h"
#include "mp3/side_info.h"

namespace ksound {

constexpr int kScaleFactorsPerChannel = 62;
constexpr int kShortScaleFactorBase = 23;  // index of short band 0, window 0

// Layout of the intensity-coded right channel's MPEG-2/2.5 scale factors.
struct LsfIntensityInfo {
  int32_t bandCount[3];
  int32_t slen[3];
  int32_t intensity_scale;
};

// MPEG-1: long bands 0..20 or short bands (window by window within a band)
// into factors. In the second granule (granule 1) of a long block, the groups
// whose scfsi bit is set are copied from firstGranule instead of read.
void ReadMpeg1ScaleFactors(BitReader& reader, const GranuleInfo& info, int granule, int32_t scfsi,
                           const int32_t* firstGranule, int32_t* factors);
// MPEG-2 and MPEG 2.5: sets info.preflag; for the intensity-coded right
// channel the layout of its intensity positions goes to intensity, which is
// not touched otherwise.
void ReadLsfScaleFactors(BitReader& reader, GranuleInfo& info, bool isIntensityChannel,
                         int32_t* factors, LsfIntensityInfo& intensity);

}  // namespace ksound
