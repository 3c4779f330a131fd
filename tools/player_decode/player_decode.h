// An MP3 decoded as the library's music player decodes it: ParseHeader on
// the first four bytes, Setup with that header and length, then DecodeFrame
// frame after frame from a 60000-byte window topped up whenever fewer than
// 2500 bytes are left, while at least the first frame's length is there,
// up to the first frame the decoder refuses. The input is a stream (a file,
// a pipe, a device), read a window at a time: memory stays the same
// whatever its length. Stops early when a stop signal arrives.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "mp3/frame_header.h"
#include "mp3/kl3_audio_decoder.h"

namespace ksound_tools {

// The bytes of an open file, after any that a sync search has read ahead.
class ByteStream {
 public:
  explicit ByteStream(std::FILE* file) : file_(file) {}
  // Fewer than count only at the end of the input, on an error or on a stop.
  size_t Read(uint8_t* destination, size_t count);
  // Reads up to the first Layer III frame header that another one follows a
  // frame later (or the end of the input), and keeps it as the next bytes.
  // Its offset, or -1 when there is none or a stop was asked for.
  int64_t SkipToFirstSync();

 private:
  std::FILE* file_;
  std::vector<uint8_t> pending_;
  size_t pendingAt_ = 0;
};

// The length of the frame whose header is at bytes (padding included), when
// it is a Layer III header the decoder sets up for; else 0.
int32_t PlausibleFrameLength(const uint8_t* bytes);

class PlayerDecode {
 public:
  enum class Start { kDecoding, kNotAHeader, kRefusedBySetup };
  // Largest PCM of one frame, in bytes.
  static constexpr int32_t kLongestFrameOutput = 4608;

  // offset: where in the file the stream begins (for the reported offsets).
  PlayerDecode(ByteStream& stream, int64_t offset);
  Start Open();

  // Decodes the next frame into pcm (kLongestFrameOutput bytes, zeroed
  // first); the bytes of PCM it gave, or -1 when the stream has ended or
  // its next frame is refused (Refused() then says which).
  int32_t Next(int16_t* pcm);
  bool Refused() const { return refusedAt_ >= 0; }
  int64_t RefusedAt() const { return refusedAt_; }
  int64_t Offset() const { return offset_; }

  const ksound::FrameHeader& Header() const { return header_; }
  const ksound::OutputFormat& Format() const { return format_; }
  // After Open: the stream begins with an ID3v2 tag (what lame and ffmpeg
  // put before the first frame), the commonest reason for kNotAHeader.
  bool BeginsWithId3Tag() const;
  // "MPEG-1 Layer III, 44100 Hz, 2 channels", once Open has succeeded.
  std::string Describe() const;
  // The kernel set the decoder's Setup chose.
  ksound::DspPath Kernels() const { return decoder_->dsp->path; }

 private:
  void Refill();

  ByteStream& stream_;
  std::unique_ptr<uint8_t[]> window_;
  uint8_t* readPosition_ = nullptr;
  int32_t bytesAvailable_ = 0;
  int64_t offset_;  // in the file, of the read position
  int32_t minimumFrameBytes_ = 0;
  int64_t refusedAt_ = -1;
  ksound::FrameHeader header_{};
  ksound::OutputFormat format_{};
  std::unique_ptr<ksound::KL3AudioDecoder> decoder_;
};

}  // namespace ksound_tools
