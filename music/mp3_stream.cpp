/*
 * Turns the frames the reader hands out into PCM of whatever amount the caller asks for. The
 * decoder is set up from the reader's first header, so the reader opens or restarts first. ReadPcm
 * then pulls one frame at a time, and what does not fit the caller's memory waits in pending for
 * the next call. A frame the decoder refuses ends the stream in the reader, so later reads stop
 * there too.
 */
#include "music/mp3_stream.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace ksound {

Mp3Stream::Mp3Stream() : decoder(new (std::nothrow) KL3AudioDecoder()) {}

Mp3Stream::~Mp3Stream() { delete decoder; }

Mp3Refusal Mp3Stream::Open(Mp3Source& source) {
  Close();
  if (decoder == nullptr) return Mp3Refusal::kNoMemory;
  const Mp3Refusal refusal = reader.Open(source);
  if (refusal != Mp3Refusal::kNone) {
    reader.Close();
    return refusal;
  }
  // The reader has judged the header by Setup's own rule (FindSetupRefusal),
  // so Setup takes it.
  if (decoder->Setup(reader.FirstHeader(), reader.FirstFrameLength()) == 0) {
    reader.Close();
    return Mp3Refusal::kNotLayerThree;
  }
  const Mp3Format& format = reader.Format();
  framePcmBytes = static_cast<uint32_t>(format.FrameSamples() * format.channels * 2);
  return Mp3Refusal::kNone;
}

void Mp3Stream::Close() {
  reader.Close();
  pendingFrom = 0;
  pendingTo = 0;
}

bool Mp3Stream::Rewind() {
  pendingFrom = 0;
  pendingTo = 0;
  if (!reader.Restart()) return false;
  if (decoder->Setup(reader.FirstHeader(), reader.FirstFrameLength()) != 0) return true;
  reader.EndAt(Mp3EndReason::kNotAFrame, 0);
  return false;
}

bool Mp3Stream::Decode(const Mp3Frame& frame, void* destination) {
  DecodeResult result;
  result.consumed = 0;
  result.produced = 0;
  decoder->DecodeFrame(result, frame.bytes, destination);
  if (result.consumed < 1) {
    reader.EndAt(Mp3EndReason::kNotAFrame, frame.offset);
    return false;
  }
  return true;
}

uint32_t Mp3Stream::ReadPcm(void* destination, uint32_t capacity) {
  if (!reader.IsOpen() || destination == nullptr) return 0;
  const uint32_t block = BlockAlign();
  uint8_t* out = static_cast<uint8_t*>(destination);
  uint32_t left = capacity - capacity % block;
  const uint32_t wanted = left;
  while (left > 0) {
    // What is left of the last decoded frame goes out before another is taken, which keeps the
    // samples in order across calls.
    if (pendingFrom < pendingTo) {
      const uint32_t count = std::min(left, pendingTo - pendingFrom);
      std::memcpy(out, pending + pendingFrom, count);
      pendingFrom += count;
      out += count;
      left -= count;
      continue;
    }
    Mp3Frame frame;
    if (!reader.Next(frame)) break;
    const uint32_t from = static_cast<uint32_t>(frame.keepFrom) * block;
    const uint32_t to = static_cast<uint32_t>(frame.keepTo) * block;
    // In stereo with 1152 samples, block is 4 and framePcmBytes 4608: a keepFrom of 100 gives from
    // = 400, so that frame goes through pending.
    if (from == 0 && to == framePcmBytes && left >= framePcmBytes) {
      if (!Decode(frame, out)) break;
      out += framePcmBytes;
      left -= framePcmBytes;
      continue;
    }
    // A frame is decoded even when none of it is kept, since Layer III decoding carries state from
    // frame to frame; from then equals to, and the loop moves on.
    if (!Decode(frame, pending)) break;
    pendingFrom = from;
    pendingTo = to;
  }
  return wanted - left;
}

}  // namespace ksound
