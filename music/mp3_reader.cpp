#include "music/mp3_reader.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace ksound {
namespace {

// The longest Layer III frame (320 kbit/s at 32000 Hz, or 160 kbit/s at
// 8000 Hz, with padding) is 1441 bytes: after a refill, unless the file has
// ended, every frame that begins in the refill margin is whole in the window.
constexpr int32_t kLongestFrameBytes = 1441;
static_assert(Mp3Reader::kRefillBelow > kLongestFrameBytes + 4, "a whole frame after a refill");

// The end padding of a track is at most 4095 samples (12 bits); with the
// decoder's delay taken off, it reaches back at most this many frames of 576
// samples, which the check of the track's end reads ahead.
constexpr int32_t kLongestEndLookahead = (4095 - kDecoderDelaySamples) / 576 + 2;
static_assert(kLongestEndLookahead * kLongestFrameBytes + Mp3Reader::kRefillBelow <
                  Mp3Reader::kWindowBytes,
              "the frames of a track's end fit the window");

}  // namespace

bool EndIsReported(Mp3EndReason reason) {
  return reason == Mp3EndReason::kNotAFrame || reason == Mp3EndReason::kFormatChange;
}

Mp3Reader::~Mp3Reader() { Close(); }

Mp3Refusal Mp3Reader::Open(Mp3Source& from) {
  Close();
  window = new (std::nothrow) uint8_t[kWindowBytes]();
  if (window == nullptr) return Mp3Refusal::kNoMemory;
  source = &from;
  return Start();
}

void Mp3Reader::Close() {
  delete[] window;
  window = nullptr;
  source = nullptr;
  BackToTheStart();
}

void Mp3Reader::BackToTheStart() {
  readPosition = 0;
  available = 0;
  sourceEnded = false;
  readFailed = false;
  offset = 0;
  end = Mp3StreamEnd();
  framesRead = 0;
  samplesPlayed = 0;
  tag = Mp3TagFrame();
}

Mp3Refusal Mp3Reader::Start() {
  BackToTheStart();
  Refill();
  const Mp3Refusal refusal = JudgeMp3Start(window, static_cast<size_t>(available));
  if (refusal != Mp3Refusal::kNone) return refusal;
  firstLength = firstHeader.ParseHeader(window);
  format = FormatOf(firstHeader);

  // The tag frame, when the first frame is one, is not audio. Its padding
  // counts are kept to the samples of the track: a decoder delay longer than
  // the end padding leaves the track's last samples in place.
  Mp3EndReason reason = Mp3EndReason::kNone;
  Mp3Format next;
  const int32_t length = FrameAhead(0, reason, next);
  if (length > 0) {
    tag = ReadTagFrame(window, length, firstHeader);
    if (tag.present) Consume(length);
  }
  skipLeft = tag.gapless ? tag.encoderDelay + kDecoderDelaySamples : 0;
  endSample = -1;
  if (tag.gapless && tag.frames > 0)
    endSample = static_cast<int64_t>(tag.frames) * format.FrameSamples() -
                std::max<int64_t>(0, tag.encoderPadding - kDecoderDelaySamples);
  endCut = EndCut::kUnknown;
  return Mp3Refusal::kNone;
}

bool Mp3Reader::Restart() {
  if (window == nullptr || source == nullptr || !source->Rewind()) return false;
  const Mp3Format before = format;
  const Mp3StreamEnd ended = end;
  if (Start() == Mp3Refusal::kNone && format == before) return true;
  // What the decoder was set up for is gone: the stream stays where it ended.
  readPosition = 0;
  available = 0;
  sourceEnded = true;
  format = before;
  end = ended;
  if (end.reason == Mp3EndReason::kNone) end.reason = Mp3EndReason::kNotAFrame;
  return false;
}

void Mp3Reader::Refill() {
  if (window == nullptr || sourceEnded) return;
  if (available > 0 && readPosition > 0)
    std::memmove(window, window + readPosition, static_cast<size_t>(available));
  readPosition = 0;
  // A file object may give fewer bytes than asked before its end: only a
  // read that gives none is the end.
  uint32_t room = static_cast<uint32_t>(kWindowBytes - available);
  while (room > 0) {
    const uint32_t got = source->Read(window + available, room);
    // A count above the request cannot be true of the bytes written.
    if (got > room) {
      readFailed = true;
      sourceEnded = true;
      return;
    }
    if (got == 0) {
      sourceEnded = true;
      return;
    }
    available += static_cast<int32_t>(got);
    room -= got;
  }
}

int32_t Mp3Reader::FrameAhead(int32_t ahead, Mp3EndReason& reason, Mp3Format& next) {
  if (available - ahead < kRefillBelow) Refill();
  const int32_t left = available - ahead;
  if (left <= 0) {
    reason = Mp3EndReason::kEndOfFile;
    return 0;
  }
  const uint8_t* at = window + readPosition + ahead;
  if (left < 4) {
    reason = Mp3EndReason::kTrailingBytes;
    return 0;
  }
  FrameHeader header;
  const int32_t length = FrameLengthAt(at, header);
  if (length == 0) {
    if (sourceEnded && left == kId3v1Bytes && std::memcmp(at, "TAG", 3) == 0)
      reason = Mp3EndReason::kTrailingTag;
    else if (sourceEnded && left < firstLength)
      reason = Mp3EndReason::kTrailingBytes;
    else
      reason = Mp3EndReason::kNotAFrame;
    return 0;
  }
  next = FormatOf(header);
  if (next != format) {
    reason = Mp3EndReason::kFormatChange;
    return 0;
  }
  // Only where the file has ended: a refill leaves room for a whole frame.
  if (length > left) {
    reason = Mp3EndReason::kCutFrame;
    return 0;
  }
  return length;
}

void Mp3Reader::Consume(int32_t length) {
  readPosition += length;
  available -= length;
  offset += static_cast<uint64_t>(length);
}

void Mp3Reader::Finish(Mp3EndReason reason, const Mp3Format& next) {
  // Where the bytes run out because a read failed, that is why the stream
  // ends.
  if (readFailed) reason = Mp3EndReason::kReadError;
  end.reason = reason;
  end.offset = offset;
  end.next = reason == Mp3EndReason::kFormatChange ? next : Mp3Format();
}

void Mp3Reader::EndAt(Mp3EndReason reason, uint64_t at) {
  end.reason = reason;
  end.offset = at;
  end.next = Mp3Format();
}

bool Mp3Reader::Next(Mp3Frame& frame) {
  if (window == nullptr || end.reason != Mp3EndReason::kNone) return false;
  Mp3EndReason reason = Mp3EndReason::kNone;
  Mp3Format next;
  const int32_t length = FrameAhead(0, reason, next);
  if (length == 0) {
    Finish(reason, next);
    return false;
  }
  // Before the frame's address is taken: the look ahead at a track's end
  // may move the window.
  KeepRange(frame);
  frame.bytes = window + readPosition;
  frame.length = length;
  frame.offset = offset;
  Consume(length);
  ++framesRead;
  samplesPlayed += static_cast<uint64_t>(frame.keepTo - frame.keepFrom);
  return true;
}

void Mp3Reader::KeepRange(Mp3Frame& frame) {
  const int32_t samples = format.FrameSamples();
  int32_t from = 0;
  int32_t to = samples;
  if (skipLeft > 0) {
    from = static_cast<int32_t>(std::min<int64_t>(skipLeft, samples));
    skipLeft -= from;
  }
  const int64_t first = static_cast<int64_t>(framesRead) * samples;
  if (endSample >= 0 && first + samples > endSample) {
    if (endCut == EndCut::kUnknown)
      endCut = EndsAtTheTagsCount() ? EndCut::kApplies : EndCut::kDoesNotApply;
    if (endCut == EndCut::kApplies)
      to = static_cast<int32_t>(std::clamp<int64_t>(endSample - first, 0, samples));
  }
  frame.keepFrom = std::min(from, to);
  frame.keepTo = to;
}

bool Mp3Reader::EndsAtTheTagsCount() {
  if (framesRead >= tag.frames) return false;
  const uint64_t left = tag.frames - framesRead;
  if (left > static_cast<uint64_t>(kLongestEndLookahead)) return false;
  int32_t ahead = 0;
  Mp3EndReason reason = Mp3EndReason::kNone;
  Mp3Format next;
  for (uint64_t i = 0; i < left; ++i) {
    const int32_t length = FrameAhead(ahead, reason, next);
    if (length == 0) return false;
    ahead += length;
  }
  return FrameAhead(ahead, reason, next) == 0;
}

uint64_t Mp3Reader::SkipToEnd() {
  const uint64_t before = samplesPlayed;
  Mp3Frame frame;
  while (Next(frame)) {
  }
  return samplesPlayed - before;
}

uint32_t Mp3MemorySource::Read(uint8_t* destination, uint32_t count) {
  const size_t n = std::min<size_t>(count, size - position);
  if (n > 0) std::memcpy(destination, bytes + position, n);
  position += n;
  return static_cast<uint32_t>(n);
}

Mp3StreamLength MeasureMp3Stream(Mp3Source& source) {
  Mp3StreamLength length;
  Mp3Reader reader;
  length.refusal = reader.Open(source);
  if (length.refusal != Mp3Refusal::kNone) return length;
  length.format = reader.Format();
  length.tag = reader.Tag();
  length.samples = reader.SkipToEnd();
  length.frames = reader.FramesRead();
  length.end = reader.End();
  return length;
}

}  // namespace ksound
