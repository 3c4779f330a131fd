// What an MP3 file holds from its first byte to its last, as ksound-asset
// judges and mends it: runs of MPEG audio frames of one format, the tags
// that editors and encoders put before, between and after them, and bytes
// that are neither. Read from the frame headers alone, a seek apart. A
// frame, its format and where the format changes are the music player's
// (music/mp3_format.h); the tags and the other bytes are the tool's.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "music/mp3_format.h"

namespace ksound_asset {

enum class PieceKind { kFrames, kId3v2Tag, kId3v1Tag, kApeTag, kOther };

struct Mp3Piece {
  PieceKind kind = PieceKind::kOther;
  uint64_t offset = 0;
  uint64_t bytes = 0;
  // Frames only: their format, how many, and their samples per channel.
  ksound::Mp3Format format;
  uint64_t frames = 0;
  uint64_t samples = 0;

  double Seconds() const;
};

struct Mp3Layout {
  uint64_t size = 0;
  std::vector<Mp3Piece> pieces;  // in file order, covering every byte

  // The first run of Layer III frames, which the player sets up for; null
  // when there is none.
  const Mp3Piece* FirstFrames() const;
  // The first run of frames after `first` in another format; null when the
  // stream keeps its format to the end.
  const Mp3Piece* FormatChange() const;
  // The seconds of the frames of the first format before offset.
  double SecondsBefore(uint64_t offset) const;
  // The seconds of every frame from offset on, each at its own rate.
  double SecondsFrom(uint64_t offset) const;
  // The piece that holds byte offset (null past the end).
  const Mp3Piece* PieceAt(uint64_t offset) const;
};

// Walks file (of size bytes) from its first byte. False with the reason when
// a read fails or the file is broken into more pieces than any real one.
bool ReadMp3Layout(std::FILE* file, uint64_t size, Mp3Layout& layout, std::string& reason);

// "an ID3v2 tag of 105 bytes", "an ID3v1 tag (128 bytes)", "5 bytes of
// other data".
std::string DescribePiece(const Mp3Piece& piece);

// Why a stream that changes format at `change` does not play as made, with
// the fix that ends it there: "changes format at byte 33370, 2.06 s in: ...".
std::string FormatChangeText(const Mp3Layout& layout, const Mp3Piece& change);

}  // namespace ksound_asset
