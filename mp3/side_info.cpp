// Header fields and side information of each frame, read again from the
// frame itself: the variants, limits and band tables stay as Setup chose
// them, while these fields follow the frame.
#include "mp3/kl3_audio_decoder.h"
#include "mp3/static_tables.h"

namespace {

constexpr int kLayerIIIRow = 2;

// The fields both versions share, up to the CRC; returns the bitrate index.
int32_t ReadHeaderFields(KL3AudioDecoder& d) {
  BitReader& reader = d.bitReader;
  d.versionBit = static_cast<int32_t>(reader.ReadBits(1));
  reader.ReadBits(2);  // layer: Setup has accepted the stream as Layer III
  const int32_t protectionBit = static_cast<int32_t>(reader.ReadBits(1));
  const int32_t bitrateIndex = static_cast<int32_t>(reader.ReadBits(4));
  d.sampleRateIndex = static_cast<int32_t>(reader.ReadBits(2));
  d.paddingBit = static_cast<int32_t>(reader.ReadBits(1));
  reader.ReadBits(1);  // private bit
  d.mode = static_cast<int32_t>(reader.ReadBits(2));
  const int32_t extension = static_cast<int32_t>(reader.ReadBits(2));
  d.modeExtension = d.mode == 1 ? extension : 0;
  d.msStereo = (d.modeExtension >> 1) & 1;
  d.intensityStereo = d.modeExtension & 1;
  d.crcBytes = 0;
  if (protectionBit == 1) {
    reader.ReadBits(4);  // copy flag, original, emphasis
  } else {
    reader.ReadBits(20);  // the same and the CRC, which is not checked
    d.crcBytes = 2;
  }
  d.channelCount = d.mode == 3 ? 1 : 2;
  return bitrateIndex;
}

// Reads one GranuleInfo up to region1_count; preflag is left to the caller.
void ReadGranuleInfo(KL3AudioDecoder& d, GranuleInfo& info, int scalefacCompressBits,
                     int shortRegion0, int shortRegion1) {
  BitReader& reader = d.bitReader;
  info.part2_3_length = static_cast<int32_t>(reader.ReadBits(12));
  info.big_values = static_cast<int32_t>(reader.ReadBits(9));
  info.global_gain = static_cast<int32_t>(reader.ReadBits(8)) + d.gainOffset;
  // Mid/side needs a 1/sqrt(2) on both channels; it is taken from the gain.
  if (d.msStereo) info.global_gain -= 2;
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

int32_t KL3AudioDecoder::ParseSideInfoMpeg1() {
  const int32_t bitrateIndex = ReadHeaderFields(*this);
  // A free-format frame keeps the previous frame's length.
  if (bitrateIndex > 0) {
    frameLength = bitrateTable[kLayerIIIRow][versionBit][bitrateIndex] * 2880 /
                  sampleRateTable50[versionBit][sampleRateIndex];
  }
  main_data_begin = static_cast<int32_t>(bitReader.ReadBits(9));
  bitReader.ReadBits(mode == 3 ? 5 : 3);  // private bits
  for (int ch = 0; ch < channelCount; ++ch) scfsi[ch] = static_cast<int32_t>(bitReader.ReadBits(4));
  for (int granule = 0; granule < 2; ++granule) {
    for (int ch = 0; ch < channelCount; ++ch) {
      GranuleInfo& info = granuleInfo[granule][ch];
      ReadGranuleInfo(*this, info, 4, 7, 13);
      info.preflag = static_cast<int32_t>(bitReader.ReadBits(1));
      ReadGranuleTail(bitReader, info);
    }
  }
  return mode == 3 ? 21 : 36;
}

int32_t KL3AudioDecoder::ParseSideInfoLsf(int slot) {
  const int32_t bitrateIndex = ReadHeaderFields(*this);
  if (bitrateIndex > 0) {
    const int32_t factor = isMpeg25 ? 2880 : 1440;
    frameLength = bitrateTable[kLayerIIIRow][versionBit][bitrateIndex] * factor /
                  sampleRateTable50[versionBit][sampleRateIndex];
  }
  main_data_begin = static_cast<int32_t>(bitReader.ReadBits(8));
  bitReader.ReadBits(channelCount == 1 ? 1 : 2);  // private bits
  scfsi[0] = 0;
  scfsi[1] = 0;
  for (int ch = 0; ch < channelCount; ++ch) {
    GranuleInfo& info = granuleInfo[slot][ch];
    ReadGranuleInfo(*this, info, 9, 5, 15);
    info.preflag = 0;  // set by the scale-factor reader
    ReadGranuleTail(bitReader, info);
  }
  return channelCount == 1 ? 13 : 21;
}
