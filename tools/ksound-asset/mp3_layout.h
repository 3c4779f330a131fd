// What an MP3 file holds from its first byte to its last, as ksound-asset
// judges and mends it: runs of MPEG audio frames of one format, the tags
// that editors and encoders put before, between and after them, and bytes
// that are neither. Read from the frame headers alone, a seek apart.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace ksound_asset {

struct StreamFormat {
  int version = 0;  // 1 MPEG-1, 2 MPEG-2, 25 MPEG 2.5
  int layer = 0;    // 1, 2 or 3
  uint32_t sampleRate = 0;
  int channels = 0;

  bool operator==(const StreamFormat& other) const {
    return version == other.version && layer == other.layer && sampleRate == other.sampleRate &&
           channels == other.channels;
  }
  bool operator!=(const StreamFormat& other) const { return !(*this == other); }
};

// "MPEG-1 Layer III, 44100 Hz, 2 channels".
std::string Describe(const StreamFormat& format);

enum class PieceKind { kFrames, kId3v2Tag, kId3v1Tag, kApeTag, kOther };

struct Mp3Piece {
  PieceKind kind = PieceKind::kOther;
  uint64_t offset = 0;
  uint64_t bytes = 0;
  // Frames only: their format, how many, and their samples per channel.
  StreamFormat format;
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
