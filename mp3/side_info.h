// Header fields and side information of one frame, read by free functions
// from a positioned bit reader into the records they are given; the
// decoder's ParseSideInfoMpeg1 and ParseSideInfoLsf wrap them.
#pragma once

#include <cstdint>

#include "mp3/bit_reader.h"

namespace ksound {

// Side information of one granule and channel, with the bitstream's names.
struct GranuleInfo {
  int32_t part2_3_length;
  int32_t big_values;
  int32_t global_gain;  // as read + gainOffset, - 2 under mid/side
  int32_t scalefac_compress;
  int32_t window_switching_flag;
  int32_t block_type;
  int32_t mixed_block_flag;
  int32_t table_select[3];
  int32_t subblock_gain[3];
  int32_t region0_count;
  int32_t region1_count;
  int32_t preflag;
  int32_t scalefac_scale;
  int32_t count1table_select;
};

// The header fields every frame carries again, after its sync word.
struct FrameFields {
  int32_t versionBit;
  int32_t bitrateIndex;
  int32_t sampleRateIndex;
  int32_t paddingBit;
  int32_t mode;
  int32_t modeExtension;  // 0 unless mode is joint stereo
  int32_t msStereo;
  int32_t intensityStereo;
  int32_t crcBytes;
  int32_t channelCount;
  int32_t main_data_begin;
};

// From the bit after the sync word: the header fields and the side
// information of an MPEG-1 frame, both granules of every channel into
// granules[granule][channel] and the scfsi bits. global_gain gets
// gainOffset added (and 2 taken off under mid/side). A switched granule
// keeps its table_select[2], which it does not carry. Returns the bytes of
// header and side information.
int32_t ReadMpeg1SideInfo(BitReader& reader, int32_t gainOffset, FrameFields& frame,
                          int32_t (&scfsi)[2], GranuleInfo (&granules)[2][2]);
// The same for an MPEG-2 or MPEG 2.5 frame: its one granule of every channel
// into granules[channel]; preflag is 0 until the scale factors set it.
int32_t ReadLsfSideInfo(BitReader& reader, int32_t gainOffset, FrameFields& frame,
                        GranuleInfo (&granules)[2]);
// The frame's length in bytes without padding, as the MPEG-1 decoder or the
// MPEG-2/2.5 decoder (lsfDecoder) reckons it; previous for a free-format
// frame (bitrate index 0), which has no length of its own.
int32_t FrameLengthOf(const FrameFields& frame, bool lsfDecoder, bool isMpeg25, int32_t previous);

}  // namespace ksound
