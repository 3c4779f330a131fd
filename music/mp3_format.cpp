#include "music/mp3_format.h"

namespace ksound {

int32_t Mp3Format::FrameSamples() const {
  if (layer == 1) return 384;
  // Layer III of MPEG-2 and MPEG 2.5 has one granule per frame.
  if (layer == 3 && version != Mp3Version::kMpeg1) return 576;
  return 1152;
}

bool operator==(const Mp3Format& a, const Mp3Format& b) {
  return a.version == b.version && a.layer == b.layer && a.sampleRate == b.sampleRate &&
         a.channels == b.channels;
}

Mp3Format FormatOf(const FrameHeader& header) {
  Mp3Format format;
  format.version = header.IsMpeg25()
                       ? Mp3Version::kMpeg25
                       : (header.versionBit == 1 ? Mp3Version::kMpeg1 : Mp3Version::kMpeg2);
  format.layer = 4 - (header.layerCode & 3);
  format.sampleRate = header.SampleRateHz();
  format.channels = header.mode == 3 ? 1 : 2;
  return format;
}

const char* VersionName(Mp3Version version) {
  switch (version) {
    case Mp3Version::kMpeg1:
      return "MPEG-1";
    case Mp3Version::kMpeg2:
      return "MPEG-2";
    case Mp3Version::kMpeg25:
      return "MPEG 2.5";
  }
  return "MPEG";
}

const char* LayerName(int32_t layer) {
  switch (layer) {
    case 1:
      return "Layer I";
    case 2:
      return "Layer II";
    case 3:
      return "Layer III";
    default:
      return "";
  }
}

int32_t FrameLengthAt(const uint8_t* bytes, FrameHeader& header) {
  const int32_t length = header.ParseHeader(bytes);
  // A negative length comes from the reserved sampling rate.
  if (length <= 0) return 0;
  if (header.IsMpeg25() && header.versionBit == 1) return 0;
  // Layer I counts its frames in slots of four bytes.
  return length + header.paddingBit * (header.layerCode == 3 ? 4 : 1);
}

}  // namespace ksound
