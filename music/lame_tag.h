// The tag frame an encoder writes first in an MP3 file: a Layer III frame of
// silence whose data holds "Xing" (variable bit rate) or "Info" (constant),
// the stream's frame count and, from LAME and the encoders built on it, the
// samples of padding the encoder put before the first sample and after the
// last. The player does not play that frame and trims the padding, so that a
// track starts and ends, and loops, where its own samples do.
#pragma once

#include <cstdint>

#include "mp3/frame_header.h"

namespace ksound {

struct Mp3TagFrame {
  bool present = false;        // the frame is a tag, not audio
  uint32_t frames = 0;         // audio frames after it, as counted by the tag; 0 when not given
  bool gapless = false;        // the LAME extension is there and its checksum holds
  int32_t encoderDelay = 0;    // samples before the first of the track
  int32_t encoderPadding = 0;  // samples after its last, in the last frame(s)
};

// The decoder's own delay, in samples: its first output samples come before
// the encoder's first. Together with the encoder's delay it is what a gapless
// start skips.
constexpr int32_t kDecoderDelaySamples = 529;

// Reads the frame of length bytes at frame, whose header is in header.
Mp3TagFrame ReadTagFrame(const uint8_t* frame, int32_t length, const FrameHeader& header);

}  // namespace ksound
