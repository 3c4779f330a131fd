// The music player's way through an MP3 file, without the decoding: a
// 60000-byte window of the file, topped up whenever fewer than 2500 bytes
// are left, from which it takes one whole frame after another, each by its
// own header, for as long as the frames keep the first frame's format. The
// encoder's tag frame is not handed out, and the samples of each frame that
// are the encoder's and the decoder's padding are marked, so that the
// stream's PCM is the track's own.
//
// The tools follow a file with it as the player will (Mp3Reader::SkipToEnd,
// MeasureMp3Stream) to learn how long it plays and where and why it ends;
// Mp3Stream decodes what it hands out.
#pragma once

#include <cstddef>
#include <cstdint>

#include "mp3/frame_header.h"
#include "music/lame_tag.h"
#include "music/mp3_acceptance.h"
#include "music/mp3_format.h"

namespace ksound {

// The bytes of a music file, from its first.
class Mp3Source {
 public:
  // Given by Read where the file can no longer be read.
  static constexpr uint32_t kReadFailed = 0xFFFFFFFF;

  // Copies up to count bytes to destination and gives how many: 0 where the
  // file ends, kReadFailed (or any count above count) where it can no longer
  // be read. Fewer than count is not yet the end: the reader reads on.
  virtual uint32_t Read(uint8_t* destination, uint32_t count) = 0;
  // Back to the first byte, for another pass; false when that is not possible.
  virtual bool Rewind() = 0;

 protected:
  ~Mp3Source() = default;
};

// Where a stream stops, as the player plays it.
enum class Mp3EndReason : int32_t {
  kNone,         // it has not ended yet
  kEndOfFile,    // its last frame ends where the file does
  kTrailingTag,  // an ID3v1 tag (128 bytes from "TAG") follows its last frame
  // Bytes that are no frame and fewer than the first frame's length follow
  // its last frame.
  kTrailingBytes,
  kCutFrame,  // the file ends inside a frame, which is not played
  // Where a frame should begin, bytes that are no frame header. The player
  // prints "Mp3Music bad sync in mp3 file".
  kNotAFrame,
  // A frame of another version, layer, sampling rate or channel count. The
  // player prints what it prints for kNotAFrame.
  kFormatChange,
  // The file could not be read on (whatever the bytes read before gave): the
  // player prints "Mp3Music read error in <path>, the track ends" and does
  // not go back to its start, even looped.
  kReadError,
};

struct Mp3StreamEnd {
  Mp3EndReason reason = Mp3EndReason::kNone;
  // In the file: where what ended the stream begins, which is where its last
  // frame ends.
  uint64_t offset = 0;
  Mp3Format next;  // kFormatChange: the format of the frame that ended it
};

// True for the ends the player reports with kBadSyncLine.
bool EndIsReported(Mp3EndReason reason);
// The player's line for them (it has no line end).
constexpr char kBadSyncLine[] = "Mp3Music bad sync in mp3 file";

// One frame as Mp3Reader::Next hands it out.
struct Mp3Frame {
  const uint8_t* bytes = nullptr;  // the whole frame; valid until the next call on the reader
  int32_t length = 0;              // its bytes, the padding byte included
  uint64_t offset = 0;             // in the file
  // The samples (per channel) of its decoded PCM that the stream plays:
  // [keepFrom, keepTo) of the format's FrameSamples(). The others are the
  // encoder's padding, or the decoder's delay, at the start or the end of a
  // track whose tag frame gives them.
  int32_t keepFrom = 0;
  int32_t keepTo = 0;
};

class Mp3Reader {
 public:
  static constexpr int32_t kWindowBytes = 60000;
  static constexpr int32_t kRefillBelow = 2500;
  static constexpr int32_t kId3v1Bytes = 128;

  Mp3Reader() = default;
  ~Mp3Reader();
  Mp3Reader(const Mp3Reader&) = delete;
  Mp3Reader& operator=(const Mp3Reader&) = delete;

  // Allocates the window, reads the start of source and judges its first
  // header; kNone when the stream is ready. The reader reads source until
  // Close or the next Open.
  Mp3Refusal Open(Mp3Source& source);
  // Frees the window and forgets the source.
  void Close();
  bool IsOpen() const { return window != nullptr; }
  // The source rewound and opened again: the stream from its first frame,
  // as after Open. False, with the stream ended where it was, when the
  // source does not go back, or no longer begins with a frame of the format.
  bool Restart();

  // The next frame of the stream, and past it; false where the stream ends
  // (End() says why).
  bool Next(Mp3Frame& frame);
  // Follows the stream to its end without handing out its frames; the
  // samples per channel it plays from here.
  uint64_t SkipToEnd();
  // Ends the stream at offset (a frame the decoder refused).
  void EndAt(Mp3EndReason reason, uint64_t offset);

  const FrameHeader& FirstHeader() const { return firstHeader; }
  // The first frame's length without its padding byte, as ParseHeader gives
  // it: what the decoder is set up with.
  int32_t FirstFrameLength() const { return firstLength; }
  const Mp3Format& Format() const { return format; }
  const Mp3TagFrame& Tag() const { return tag; }
  const Mp3StreamEnd& End() const { return end; }
  // Since Open or Restart: audio frames handed out (the tag frame is none),
  // and the samples per channel of them that the stream plays.
  uint64_t FramesRead() const { return framesRead; }
  uint64_t SamplesPlayed() const { return samplesPlayed; }

 private:
  enum class EndCut { kUnknown, kApplies, kDoesNotApply };

  Mp3Refusal Start();
  // Nothing read, nothing ended.
  void BackToTheStart();
  void Refill();
  // The length of the frame that begins ahead bytes past the read position,
  // or 0 with why it is none.
  int32_t FrameAhead(int32_t ahead, Mp3EndReason& reason, Mp3Format& next);
  void Consume(int32_t length);
  void Finish(Mp3EndReason reason, const Mp3Format& next);
  // The samples of the next audio frame the stream plays.
  void KeepRange(Mp3Frame& frame);
  // True when the stream, from the next frame, holds exactly the frames the
  // tag counts: the end padding is the encoder's only then.
  bool EndsAtTheTagsCount();

  Mp3Source* source = nullptr;
  uint8_t* window = nullptr;
  int32_t readPosition = 0;
  int32_t available = 0;  // valid bytes from the read position
  bool sourceEnded = false;
  bool readFailed = false;  // the source ended on a failed read
  uint64_t offset = 0;      // in the file, of the read position

  FrameHeader firstHeader{};
  int32_t firstLength = 0;
  Mp3Format format;
  Mp3TagFrame tag;
  Mp3StreamEnd end;
  uint64_t framesRead = 0;
  uint64_t samplesPlayed = 0;

  // Samples still to skip at the start; the sample (counted from the first
  // audio frame's first) where the track ends, or -1 when the tag gives none.
  int64_t skipLeft = 0;
  int64_t endSample = -1;
  EndCut endCut = EndCut::kUnknown;
};

// The bytes of a file in memory, from its first; it can go back.
class Mp3MemorySource : public Mp3Source {
 public:
  Mp3MemorySource(const uint8_t* bytes, size_t size) : bytes(bytes), size(size) {}
  uint32_t Read(uint8_t* destination, uint32_t count) override;
  bool Rewind() override {
    position = 0;
    return true;
  }

 private:
  const uint8_t* bytes;
  size_t size;
  size_t position = 0;
};

// A file followed to its end as the player plays it once.
struct Mp3StreamLength {
  Mp3Refusal refusal = Mp3Refusal::kNone;  // kNone when it opens
  Mp3Format format;
  Mp3TagFrame tag;
  uint64_t frames = 0;   // audio frames played
  uint64_t samples = 0;  // per channel
  Mp3StreamEnd end;
  double Seconds() const {
    return format.sampleRate > 0 ? static_cast<double>(samples) / format.sampleRate : 0.0;
  }
};
Mp3StreamLength MeasureMp3Stream(Mp3Source& source);

}  // namespace ksound
