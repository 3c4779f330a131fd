// What the frames of one MPEG audio stream share, and which four bytes begin a
// frame that a stream can hold.
#pragma once

#include <cstdint>

#include "mp3/frame_header.h"

namespace ksound {

enum class Mp3Version : int32_t { kMpeg1, kMpeg2, kMpeg25 };

// A stream plays in the format of its first frame: a frame of another
// version, layer, sampling rate or channel count ends it.
struct Mp3Format {
  Mp3Version version = Mp3Version::kMpeg1;
  int32_t layer = 0;       // 1 (Layer I) to 3 (Layer III)
  int32_t sampleRate = 0;  // Hz
  int32_t channels = 0;    // 1 (single channel) or 2
  // Samples per channel in one frame.
  int32_t FrameSamples() const;
};

bool operator==(const Mp3Format& a, const Mp3Format& b);
inline bool operator!=(const Mp3Format& a, const Mp3Format& b) { return !(a == b); }

// The format of a header that ParseHeader has filled. The reserved sampling
// rate gives rate 0.
Mp3Format FormatOf(const FrameHeader& header);

// "MPEG-1", "MPEG-2" or "MPEG 2.5".
const char* VersionName(Mp3Version version);
// "Layer I", "Layer II" or "Layer III" for layer 1 to 3.
const char* LayerName(int32_t layer);

// Parses the four bytes at bytes into header and gives the length of the
// frame they begin, its padding included (a slot of four bytes in Layer I,
// one byte in the others); 0 when they begin no frame a stream can hold: a
// wrong sync word, the reserved layer, bit rate or sampling rate, free
// format (no length in the header), or MPEG 2.5's sync word with the MPEG-1
// bit, which names no version.
int32_t FrameLengthAt(const uint8_t* bytes, FrameHeader& header);

}  // namespace ksound
