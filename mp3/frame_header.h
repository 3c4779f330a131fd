// The 4-byte header of an MPEG audio frame, as the music player reads it from
// the start of a file before setting up the decoder.
#pragma once

#include <cstdint>

namespace ksound {

struct FrameHeader {
  int32_t syncWord;         // 0xFFF MPEG-1 and MPEG-2, 0xFFE MPEG 2.5
  int32_t versionBit;       // 1 MPEG-1, 0 MPEG-2 or MPEG 2.5
  int32_t layerCode;        // 3 Layer I, 2 Layer II, 1 Layer III, 0 reserved
  int32_t protectionBit;    // 0: a 16-bit CRC follows the header
  int32_t bitrateIndex;     // 0 free format
  int32_t sampleRateIndex;  // 3 reserved
  int32_t paddingBit;
  int32_t privateBit;
  int32_t mode;           // 0 stereo, 1 joint stereo, 2 dual channel, 3 single channel
  int32_t modeExtension;  // bit 1 mid/side, bit 0 intensity
  int32_t copyFlag;
  int32_t original;
  int32_t emphasis;

  // Fills every field from bytes[0..3], then returns the frame length in bytes
  // without the padding byte, or 0 when the bytes are not a usable header
  // (wrong sync, reserved layer, free format). The reserved sampling rate is
  // not refused here: it yields a negative length, which Setup refuses.
  int32_t ParseHeader(const uint8_t* bytes);

  bool IsMpeg25() const { return syncWord == 0xFFE; }
  // The sampling rate in Hz (MPEG 2.5's half its table row's), 0 for the
  // reserved index.
  int32_t SampleRateHz() const;
};

}  // namespace ksound
