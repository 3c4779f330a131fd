// Header fields and side information of each frame, read again from the
// frame itself: the variants, limits and band tables stay as Setup chose
// them, while these fields follow the frame.
#include "mp3/side_info.h"

#include "mp3/kl3_audio_decoder.h"
#include "mp3/static_tables.h"

namespace ksound {

namespace {

constexpr int kLayerIIIRow = 2;

// The fields both versions share, up to the CRC.
void ReadHeaderFields(BitReader& reader, FrameFields& frame) {
  frame.versionBit = static_cast<int32_t>(reader.ReadBits(1));
  reader.ReadBits(2);  // layer: Setup has accepted the stream as Layer III
  const int32_t protectionBit = static_cast<int32_t>(reader.ReadBits(1));
  frame.bitrateIndex = static_cast<int32_t>(reader.ReadBits(4));
  frame.sampleRateIndex = static_cast<int32_t>(reader.ReadBits(2));
  frame.paddingBit = static_cast<int32_t>(reader.ReadBits(1));
  reader.ReadBits(1);  // private bit
  frame.mode = static_cast<int32_t>(reader.ReadBits(2));
  const int32_t extension = static_cast<int32_t>(reader.ReadBits(2));
  frame.modeExtension = frame.mode == 1 ? extension : 0;
  frame.msStereo = (frame.modeExtension >> 1) & 1;
  frame.intensityStereo = frame.modeExtension & 1;
  frame.crcBytes = 0;
  if (protectionBit == 1) {
    reader.ReadBits(4);  // copy flag, original, emphasis
  } else {
    reader.ReadBits(20);  // the same and the CRC, which is not checked
    frame.crcBytes = 2;
  }
  frame.channelCount = frame.mode == 3 ? 1 : 2;
}

// Reads one GranuleInfo up to region1_count; preflag is left to the caller.
void ReadGranuleInfo(BitReader& reader, const FrameFields& frame, int32_t gainOffset,
                     GranuleInfo& info, int scalefacCompressBits, int shortRegion0,
                     int shortRegion1) {
  info.part2_3_length = static_cast<int32_t>(reader.ReadBits(12));
  info.big_values = static_cast<int32_t>(reader.ReadBits(9));
  info.global_gain = static_cast<int32_t>(reader.ReadBits(8)) + gainOffset;
  // Mid/side needs a 1/sqrt(2) on both channels; it is taken from the gain.
  if (frame.msStereo) info.global_gain -= 2;
  info.scalefac_compress = static_cast<int32_t>(reader.ReadBits(scalefacCompressBits));
  info.window_switching_flag = static_cast<int32_t>(reader.ReadBits(1));
  if (info.window_switching_flag) {
    info.block_type = static_cast<int32_t>(reader.ReadBits(2));
    info.mixed_block_flag = static_cast<int32_t>(reader.ReadBits(1));
    info.table_select[0] = static_cast<int32_t>(reader.ReadBits(5));
    info.table_select[1] = static_cast<int32_t>(reader.ReadBits(5));
    // table_select[2] keeps its old value: its region is empty.
    for (int w = 0; w < 3; ++w) info.subblock_gain[w] = static_cast<int32_t>(reader.ReadBits(3));
    const bool shortBlock = info.block_type == 2;
    info.region0_count = shortBlock ? shortRegion0 : 7;
    info.region1_count = shortBlock ? shortRegion1 : 13;
  } else {
    info.block_type = 0;
    info.mixed_block_flag = 0;
    for (int r = 0; r < 3; ++r) info.table_select[r] = static_cast<int32_t>(reader.ReadBits(5));
    info.region0_count = static_cast<int32_t>(reader.ReadBits(4));
    info.region1_count = static_cast<int32_t>(reader.ReadBits(3));
  }
}

void ReadGranuleTail(BitReader& reader, GranuleInfo& info) {
  info.scalefac_scale = static_cast<int32_t>(reader.ReadBits(1));
  info.count1table_select = static_cast<int32_t>(reader.ReadBits(1));
}

}  // namespace

int32_t ReadMpeg1SideInfo(BitReader& reader, int32_t gainOffset, FrameFields& frame,
                          int32_t (&scfsi)[2], GranuleInfo (&granules)[2][2]) {
  ReadHeaderFields(reader, frame);
  frame.main_data_begin = static_cast<int32_t>(reader.ReadBits(9));
  reader.ReadBits(frame.mode == 3 ? 5 : 3);  // private bits
  for (int ch = 0; ch < frame.channelCount; ++ch)
    scfsi[ch] = static_cast<int32_t>(reader.ReadBits(4));
  for (int granule = 0; granule < 2; ++granule) {
    for (int ch = 0; ch < frame.channelCount; ++ch) {
      GranuleInfo& info = granules[granule][ch];
      ReadGranuleInfo(reader, frame, gainOffset, info, 4, 7, 13);
      info.preflag = static_cast<int32_t>(reader.ReadBits(1));
      ReadGranuleTail(reader, info);
    }
  }
  return frame.mode == 3 ? 21 : 36;
}

int32_t ReadLsfSideInfo(BitReader& reader, int32_t gainOffset, FrameFields& frame,
                        GranuleInfo (&granules)[2]) {
  ReadHeaderFields(reader, frame);
  frame.main_data_begin = static_cast<int32_t>(reader.ReadBits(8));
  reader.ReadBits(frame.channelCount == 1 ? 1 : 2);  // private bits
  for (int ch = 0; ch < frame.channelCount; ++ch) {
    GranuleInfo& info = granules[ch];
    ReadGranuleInfo(reader, frame, gainOffset, info, 9, 5, 15);
    info.preflag = 0;  // set by the scale-factor reader
    ReadGranuleTail(reader, info);
  }
  return frame.channelCount == 1 ? 13 : 21;
}

int32_t FrameLengthOf(const FrameFields& frame, bool lsfDecoder, bool isMpeg25, int32_t previous) {
  if (frame.bitrateIndex <= 0) return previous;
  // The two-granule decoder's frames hold 1152 samples, the one-granule
  // decoder's 576, or 576 at half the table's rate in MPEG 2.5.
  const int32_t factor = !lsfDecoder || isMpeg25 ? 2880 : 1440;
  return bitrateTable[kLayerIIIRow][frame.versionBit][frame.bitrateIndex] * factor /
         sampleRateTable50[frame.versionBit][frame.sampleRateIndex];
}

void KL3AudioDecoder::TakeFrameFields(const FrameFields& frame, bool lsfDecoder) {
  versionBit = frame.versionBit;
  sampleRateIndex = frame.sampleRateIndex;
  paddingBit = frame.paddingBit;
  mode = frame.mode;
  modeExtension = frame.modeExtension;
  msStereo = frame.msStereo;
  intensityStereo = frame.intensityStereo;
  crcBytes = frame.crcBytes;
  channelCount = frame.channelCount;
  main_data_begin = frame.main_data_begin;
  frameLength = FrameLengthOf(frame, lsfDecoder, isMpeg25 != 0, frameLength);
}

int32_t KL3AudioDecoder::ParseSideInfoMpeg1() {
  FrameFields frame;
  const int32_t bytes = ReadMpeg1SideInfo(bitReader, gainOffset, frame, scfsi, granuleInfo);
  TakeFrameFields(frame, false);
  return bytes;
}

int32_t KL3AudioDecoder::ParseSideInfoLsf(int slot) {
  FrameFields frame;
  const int32_t bytes = ReadLsfSideInfo(bitReader, gainOffset, frame, granuleInfo[slot]);
  TakeFrameFields(frame, true);
  scfsi[0] = 0;
  scfsi[1] = 0;
  return bytes;
}

}  // namespace ksound
