#include "mp3/frame_header.h"

#include "mp3/static_tables.h"

namespace ksound {

int32_t FrameHeader::ParseHeader(const uint8_t* bytes) {
  const int32_t b0 = bytes[0];
  const int32_t b1 = bytes[1];
  const int32_t b2 = bytes[2];
  const int32_t b3 = bytes[3];
  syncWord = b0 * 16 + (b1 >> 4);
  versionBit = (b1 >> 3) & 1;
  layerCode = (b1 >> 1) & 3;
  protectionBit = b1 & 1;
  bitrateIndex = b2 >> 4;
  sampleRateIndex = (b2 >> 2) & 3;
  paddingBit = (b2 >> 1) & 1;
  privateBit = b2 & 1;
  mode = b3 >> 6;
  modeExtension = (b3 >> 4) & 3;
  copyFlag = (b3 >> 3) & 1;
  original = (b3 >> 2) & 1;
  emphasis = b3 & 3;

  if ((syncWord != 0xFFF && syncWord != 0xFFE) || layerCode == 0 || bitrateIndex == 0) return 0;

  const int32_t bitrate = bitrateTable[3 - layerCode][versionBit][bitrateIndex];
  const int32_t rate50 = sampleRateTable50[versionBit][sampleRateIndex];
  switch (layerCode) {
    case 3:
      return 4 * (bitrate * 240 / rate50);
    case 2:
      return bitrate * 2880 / rate50;
    default:
      // MPEG-2 and MPEG 2.5 frames hold half the samples of MPEG-1 ones, but
      // MPEG 2.5 runs at half the rate of the table row it uses, which
      // doubles its factor back.
      if (versionBit == 1 || syncWord == 0xFFE) return bitrate * 2880 / rate50;
      return bitrate * 1440 / rate50;
  }
}

int32_t FrameHeader::SampleRateHz() const {
  const int32_t index = sampleRateIndex & 3;
  if (index == 3) return 0;
  const int32_t rate = sampleRateTableHz[versionBit & 1][index];
  return IsMpeg25() ? rate / 2 : rate;
}

}  // namespace ksound
