#include "mp3_layout.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/byte_order.h"
#include "mp3/frame_header.h"
#include "mp3_file.h"
#include "music/mp3_reader.h"
#include "report_words.h"
#include "stop_signal.h"

namespace ksound_asset {
namespace {

// More pieces than this is no stream someone made: refused, not walked on.
constexpr size_t kMostPieces = 10000;
constexpr size_t kScanChunk = 64 * 1024;
// Enough for the longest signature looked for and a frame header after it.
constexpr size_t kLongestSignature = 32;
constexpr uint64_t kId3v1Bytes = ksound::Mp3Reader::kId3v1Bytes;
constexpr uint64_t kApeHeaderBytes = 32;

struct FrameAt {
  ksound::Mp3Format format;
  uint64_t bytes = 0;
  uint32_t samples = 0;
};

// The frame whose header is at p, by the player's rule for a frame; false
// for anything that is no frame a stream can hold.
bool ReadFrameHeader(const uint8_t* p, FrameAt& frame) {
  ksound::FrameHeader header;
  const int32_t length = ksound::FrameLengthAt(p, header);
  if (length == 0) return false;
  frame.format = ksound::FormatOf(header);
  frame.bytes = static_cast<uint64_t>(length);
  frame.samples = static_cast<uint32_t>(frame.format.FrameSamples());
  return true;
}

class LayoutWalk {
 public:
  LayoutWalk(std::FILE* input, uint64_t bytes, Mp3Layout& into)
      : file(input), size(bytes), layout(into) {}

  bool Walk(std::string& reason) {
    layout = Mp3Layout();
    layout.size = size;
    uint64_t at = 0;
    while (at < size) {
      if (ksound_tools::StopRequested()) return Fail("stopped", reason);
      uint64_t next = 0;
      if (!Step(at, next)) return Fail("cannot be read", reason);
      if (layout.pieces.size() > kMostPieces)
        return Fail("is broken into more than " + std::to_string(kMostPieces) + " pieces", reason);
      at = next;
    }
    return true;
  }

 private:
  static bool Fail(const std::string& why, std::string& reason) {
    reason = why;
    return false;
  }

  // Up to count bytes at offset into out; how many there are.
  size_t Peek(uint64_t offset, uint8_t* out, size_t count) {
    if (offset >= size) return 0;
    count = static_cast<size_t>(std::min<uint64_t>(count, size - offset));
    if (std::fseek(file, static_cast<long>(offset), SEEK_SET) != 0) return 0;
    return std::fread(out, 1, count, file);
  }

  bool FrameHere(uint64_t offset, FrameAt& frame) {
    uint8_t header[4];
    return Peek(offset, header, 4) == 4 && ReadFrameHeader(header, frame);
  }

  // The bytes of a tag whose signature and size begin at offset (an ID3v1
  // tag only where it ends the file), 0 when none does.
  uint64_t SignedTagHere(uint64_t offset, PieceKind& kind) {
    uint8_t start[kApeHeaderBytes] = {};
    const size_t got = Peek(offset, start, sizeof start);
    if (got >= 10 && std::memcmp(start, "ID3", 3) == 0 && start[3] != 0xFF && start[4] != 0xFF &&
        (start[6] | start[7] | start[8] | start[9]) < 0x80) {
      uint64_t body = 0;
      for (int i = 6; i < 10; ++i) body = body << 7 | start[i];
      kind = PieceKind::kId3v2Tag;
      return std::min(size - offset, 10 + body + ((start[5] & 0x10) != 0 ? 10 : 0));
    }
    if (got >= 3 && std::memcmp(start, "TAG", 3) == 0 && offset + kId3v1Bytes == size) {
      kind = PieceKind::kId3v1Tag;
      return kId3v1Bytes;
    }
    if (got == kApeHeaderBytes && std::memcmp(start, "APETAGEX", 8) == 0) {
      // A header (flag bit 29) counts the items and the footer after it; a
      // footer met on the way ends the tag.
      const uint32_t tagBytes = ksound::LittleEndian32(start + 12);
      const bool isHeader = (ksound::LittleEndian32(start + 20) & (1u << 29)) != 0;
      kind = PieceKind::kApeTag;
      return std::min(size - offset, isHeader ? kApeHeaderBytes + tagBytes : kApeHeaderBytes);
    }
    return 0;
  }

  // The end, or a frame header or a tag's signature, at offset.
  bool PieceBeginsAt(uint64_t offset) {
    FrameAt frame;
    PieceKind kind;
    return offset >= size || FrameHere(offset, frame) || SignedTagHere(offset, kind) != 0;
  }

  // The bytes of a tag that begins at offset, 0 when none does. An ID3v1
  // tag ends a file, or stands before the next stream joined on.
  uint64_t TagHere(uint64_t offset, PieceKind& kind) {
    const uint64_t tagBytes = SignedTagHere(offset, kind);
    if (tagBytes != 0) return tagBytes;
    uint8_t start[3];
    if (Peek(offset, start, 3) == 3 && std::memcmp(start, "TAG", 3) == 0 &&
        offset + kId3v1Bytes < size && PieceBeginsAt(offset + kId3v1Bytes)) {
      kind = PieceKind::kId3v1Tag;
      return kId3v1Bytes;
    }
    return 0;
  }

  // A frame that starts a run: another frame, a tag or the end follows it,
  // so that a chance 0xFF in other data is not taken for one.
  bool RunStartsHere(uint64_t offset, FrameAt& frame) {
    if (!FrameHere(offset, frame)) return false;
    const uint64_t next = offset + frame.bytes;
    PieceKind kind;
    return PieceBeginsAt(next) || TagHere(next, kind) != 0;
  }

  void AddFrame(uint64_t offset, const FrameAt& frame) {
    Mp3Piece* last = layout.pieces.empty() ? nullptr : &layout.pieces.back();
    if (last == nullptr || last->kind != PieceKind::kFrames || last->format != frame.format) {
      layout.pieces.emplace_back();
      last = &layout.pieces.back();
      last->kind = PieceKind::kFrames;
      last->offset = offset;
      last->format = frame.format;
    }
    last->bytes = std::min(size, offset + frame.bytes) - last->offset;
    ++last->frames;
    last->samples += frame.samples;
  }

  void AddPiece(PieceKind kind, uint64_t offset, uint64_t bytes) {
    if (kind == PieceKind::kOther && !layout.pieces.empty() &&
        layout.pieces.back().kind == PieceKind::kOther) {
      layout.pieces.back().bytes += bytes;
      return;
    }
    Mp3Piece piece;
    piece.kind = kind;
    piece.offset = offset;
    piece.bytes = bytes;
    layout.pieces.push_back(piece);
  }

  // An APE tag met at its footer: its items stand before it, taken so far
  // for other data. The footer's size counts them and itself.
  void ClaimApeItems() {
    if (layout.pieces.size() < 2) return;
    Mp3Piece& footer = layout.pieces.back();
    Mp3Piece& before = layout.pieces[layout.pieces.size() - 2];
    uint8_t start[kApeHeaderBytes];
    if (footer.bytes != kApeHeaderBytes || before.kind != PieceKind::kOther ||
        before.offset + before.bytes != footer.offset ||
        Peek(footer.offset, start, sizeof start) != sizeof start)
      return;
    const uint64_t items = ksound::LittleEndian32(start + 12) -
                           std::min<uint64_t>(ksound::LittleEndian32(start + 12), kApeHeaderBytes);
    if (items == 0 || items > before.bytes) return;
    before.bytes -= items;
    footer.offset -= items;
    footer.bytes += items;
    if (before.bytes == 0) layout.pieces.erase(layout.pieces.end() - 2);
  }

  bool Continues(uint64_t offset, FrameAt& frame) {
    return !layout.pieces.empty() && layout.pieces.back().kind == PieceKind::kFrames &&
           FrameHere(offset, frame) && frame.format == layout.pieces.back().format;
  }

  // Where the next piece after the other data at offset begins: a tag or
  // a run of frames, or the end.
  bool NextPieceAfter(uint64_t offset, uint64_t& next) {
    uint8_t chunk[kScanChunk + kLongestSignature];
    for (uint64_t from = offset + 1; from < size; from += kScanChunk) {
      if (ksound_tools::StopRequested()) return false;
      const size_t got = Peek(from, chunk, sizeof chunk);
      if (got == 0) return false;
      const size_t scanned = std::min<size_t>(got, kScanChunk);
      for (size_t i = 0; i < scanned; ++i) {
        // Every frame header begins with 0xFF, every tag with I, T or A:
        // the rest is passed over at memchr's speed.
        const uint8_t byte = chunk[i];
        if (byte != 0xFF && byte != 'I' && byte != 'T' && byte != 'A') {
          i = NextCandidate(chunk, i, scanned) - 1;
          continue;
        }
        if (!MaybeStartsHere(chunk + i, got - i)) continue;
        FrameAt frame;
        PieceKind kind;
        if ((byte == 0xFF && RunStartsHere(from + i, frame)) ||
            (byte != 0xFF && TagHere(from + i, kind) != 0)) {
          next = from + i;
          return true;
        }
      }
    }
    next = size;
    return true;
  }

  // What the bytes in hand say before the file is asked: a frame header, or
  // a tag's signature.
  static bool MaybeStartsHere(const uint8_t* p, size_t available) {
    FrameAt frame;
    if (p[0] == 0xFF) return available >= 4 && ReadFrameHeader(p, frame);
    const char* signature = p[0] == 'I' ? "ID3" : p[0] == 'T' ? "TAG" : "APETAGEX";
    const size_t length = std::strlen(signature);
    return available >= length && std::memcmp(p, signature, length) == 0;
  }

  static size_t NextCandidate(const uint8_t* chunk, size_t i, size_t end) {
    size_t nearest = end;
    for (const int byte : {0xFF, int{'I'}, int{'T'}, int{'A'}}) {
      const void* found = std::memchr(chunk + i, byte, nearest - i);
      if (found != nullptr)
        nearest = static_cast<size_t>(static_cast<const uint8_t*>(found) - chunk);
    }
    return std::max(nearest, i + 1);
  }

  // Takes the piece at offset; next is where the one after it begins.
  bool Step(uint64_t offset, uint64_t& next) {
    FrameAt frame;
    PieceKind kind = PieceKind::kOther;
    if (Continues(offset, frame) || RunStartsHere(offset, frame)) {
      AddFrame(offset, frame);
      next = offset + frame.bytes;
      return true;
    }
    const uint64_t tag = TagHere(offset, kind);
    if (tag != 0) {
      AddPiece(kind, offset, tag);
      if (kind == PieceKind::kApeTag) ClaimApeItems();
      next = offset + tag;
      return true;
    }
    if (!NextPieceAfter(offset, next)) return false;
    AddPiece(PieceKind::kOther, offset, next - offset);
    return true;
  }

  std::FILE* file;
  uint64_t size;
  Mp3Layout& layout;
};

}  // namespace

double Mp3Piece::Seconds() const {
  return format.sampleRate == 0 ? 0 : static_cast<double>(samples) / format.sampleRate;
}

const Mp3Piece* Mp3Layout::FirstFrames() const {
  for (const Mp3Piece& piece : pieces)
    if (piece.kind == PieceKind::kFrames) return piece.format.layer == 3 ? &piece : nullptr;
  return nullptr;
}

const Mp3Piece* Mp3Layout::FormatChange() const {
  const Mp3Piece* first = FirstFrames();
  if (first == nullptr) return nullptr;
  for (const Mp3Piece& piece : pieces)
    if (piece.kind == PieceKind::kFrames && piece.format != first->format) return &piece;
  return nullptr;
}

double Mp3Layout::SecondsBefore(uint64_t offset) const {
  const Mp3Piece* first = FirstFrames();
  double seconds = 0;
  for (const Mp3Piece& piece : pieces) {
    if (piece.offset >= offset) break;
    if (piece.kind == PieceKind::kFrames && first != nullptr && piece.format == first->format)
      seconds += piece.Seconds();
  }
  return seconds;
}

double Mp3Layout::SecondsFrom(uint64_t offset) const {
  double seconds = 0;
  for (const Mp3Piece& piece : pieces)
    if (piece.kind == PieceKind::kFrames && piece.offset >= offset) seconds += piece.Seconds();
  return seconds;
}

const Mp3Piece* Mp3Layout::PieceAt(uint64_t offset) const {
  for (const Mp3Piece& piece : pieces)
    if (offset >= piece.offset && offset < piece.offset + piece.bytes) return &piece;
  return nullptr;
}

bool ReadMp3Layout(std::FILE* file, uint64_t size, Mp3Layout& layout, std::string& reason) {
  return LayoutWalk(file, size, layout).Walk(reason);
}

std::string DescribePiece(const Mp3Piece& piece) {
  const std::string bytes = Count(piece.bytes, "byte");
  switch (piece.kind) {
    case PieceKind::kId3v2Tag:
      return "an ID3v2 tag of " + bytes;
    case PieceKind::kId3v1Tag:
      return "an ID3v1 tag (" + bytes + ")";
    case PieceKind::kApeTag:
      return "an APE tag of " + bytes;
    case PieceKind::kFrames:
      return std::to_string(piece.frames) + " frames of " +
             ksound_tools::DescribeFormat(piece.format);
    case PieceKind::kOther:
      break;
  }
  return bytes + " of other data";
}

std::string FormatChangeText(const Mp3Layout& layout, const Mp3Piece& change) {
  const ksound::Mp3Format& first = layout.FirstFrames()->format;
  return "changes format at byte " + std::to_string(change.offset) + ", " +
         SecondsText(layout.SecondsBefore(change.offset)) +
         " in: " + ksound_tools::DescribeFormat(first) + " until there, " +
         ksound_tools::DescribeFormat(change.format) +
         " after; the player ends the music there, so the game never plays the last " +
         SecondsText(layout.SecondsFrom(change.offset)) + " and prints \"" + ksound::kBadSyncLine +
         "\" (ksound-asset fix --cut-at-change ends the stream there)";
}

}  // namespace ksound_asset
