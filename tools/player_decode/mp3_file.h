// An MP3 file as the music player reads it, for the tools: the bytes of an
// open file (a file, a pipe, a device) as the player's source, and the file
// followed to its end by the player's rule.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "music/mp3_reader.h"

namespace ksound_tools {

// The bytes of an open file, after any that a sync search has read ahead.
// It cannot rewind: a tool plays a file once.
class ByteStream : public ksound::Mp3Source {
 public:
  explicit ByteStream(std::FILE* file) : file(file) {}
  // Fewer than count only at the end of the input, on a read error or on a
  // stop. After a read error, what came before it, then kReadFailed, as the
  // game's file says so to the player.
  uint32_t Read(uint8_t* destination, uint32_t count) override;
  bool Rewind() override { return false; }
  // Reads up to the first Layer III frame header that another one follows a
  // frame later (or the end of the input), and keeps it as the next bytes.
  // Its offset, or -1 when there is none or a stop was asked for.
  int64_t SkipToFirstSync();
  // The errno of the read that failed, 0 while none has.
  int ReadError() const { return readError; }

 private:
  std::FILE* file;
  std::vector<uint8_t> pending;
  size_t pendingAt = 0;
  int readError = 0;
};

// The length of the frame whose header is at bytes (padding included), when
// it is a Layer III header that a stream can begin with; else 0.
int32_t PlausibleFrameLength(const uint8_t* bytes);

// The file at path followed as the player plays it once; false when it
// cannot be read. A stop signal ends the walk early.
bool MeasureMp3File(const std::string& path, ksound::Mp3StreamLength& length);

// "MPEG-1 Layer III, 44100 Hz, 2 channels".
std::string DescribeFormat(const ksound::Mp3Format& format);

}  // namespace ksound_tools
