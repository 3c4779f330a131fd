/*
 * Strips an MP3 down to the frames of its first format. The file is first walked into a layout of
 * pieces in file order, which are then sorted into kept frames and removed tags or other data, up
 * to the end or the first change of format. Nothing is written until every refusal based on the
 * layout has been passed; then the kept pieces are copied byte for byte. The helpers only word the
 * report and read the same layout.
 */
#include <cstdio>
#include <memory>
#include <vector>

#include "file_checks.h"
#include "fixes.h"
#include "mp3_file.h"
#include "mp3_layout.h"
#include "refusal_reasons.h"
#include "report_words.h"

namespace ksound_asset {
namespace {

using File = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

// Removed pieces named one by one up to this many, then counted.
constexpr size_t kPiecesNamed = 4;

// Where a removed piece stood, for the report.
std::string Where(const Mp3Layout& layout, const Mp3Piece& piece, const Mp3Piece& first,
                  uint64_t end) {
  if (piece.offset < first.offset) return "before the first frame";
  // Frames at or past end don't count, as they are cut. With frames at 0 to 1000, a tag at 1000
  // and another format at 1128 (end), the tag stands after the last frame.
  bool framesAfter = false;
  for (const Mp3Piece& later : layout.pieces)
    framesAfter = framesAfter || (later.offset > piece.offset && later.offset < end &&
                                  later.kind == PieceKind::kFrames);
  if (!framesAfter) return "after the last frame";
  return "at byte " + std::to_string(piece.offset) + " (" +
         SecondsText(layout.SecondsBefore(piece.offset)) + " in)";
}

std::string Removed(const Mp3Layout& layout, const std::vector<const Mp3Piece*>& removed,
                    const Mp3Piece& first, uint64_t end) {
  std::string text;
  // Four pieces are all named; five give three names and "2 more pieces", so the counted rest is
  // never a single piece.
  const size_t named = removed.size() > kPiecesNamed ? kPiecesNamed - 1 : removed.size();
  for (size_t i = 0; i < named; ++i) {
    if (i > 0) text += i + 1 == removed.size() ? " and " : ", ";
    text += DescribePiece(*removed[i]) + " " + Where(layout, *removed[i], first, end);
  }
  if (named < removed.size()) {
    uint64_t bytes = 0;
    for (size_t i = named; i < removed.size(); ++i) bytes += removed[i]->bytes;
    text += " and " + std::to_string(removed.size() - named) + " more pieces of " +
            std::to_string(bytes) + " bytes between frames";
  }
  return "removed " + text;
}

}  // namespace

bool FixMp3(const std::string& in, const FixOptions& options, const std::string& refusal,
            OutputFile& out, std::string& done, std::string& reason) {
  File file(std::fopen(in.c_str(), "rb"), std::fclose);
  if (!file) {
    reason = "cannot be read";
    return false;
  }
  Mp3Layout layout;
  if (!ReadMp3Layout(file.get(), ksound_tools::FileSize(in), layout, reason)) return false;
  const Mp3Piece* first = layout.FirstFrames();
  // Also null when the first frames are not Layer III, even if Layer III frames follow.
  if (first == nullptr) {
    reason = ksound_tools::ExplainMusicRefusal(in);
    if (reason.empty()) reason = "holds no MPEG audio Layer III frame";
    return false;
  }
  // Decodable frames are never dropped unasked: the stream's format only
  // changes where another stream was joined on.
  const Mp3Piece* change = layout.FormatChange();
  if (change != nullptr && !options.cutAtChange) {
    reason = FormatChangeText(layout, *change);
    return false;
  }
  const uint64_t end = change != nullptr ? change->offset : layout.size;
  std::vector<const Mp3Piece*> kept;
  std::vector<const Mp3Piece*> removed;
  for (const Mp3Piece& piece : layout.pieces) {
    if (piece.offset >= end) break;
    (piece.kind == PieceKind::kFrames ? kept : removed).push_back(&piece);
  }
  // A cut alone is enough to go on, so below this point there is at least one change to report.
  if (removed.empty() && change == nullptr) {
    reason = refusal +
             "; it holds frames alone, from its first byte to its last, so there is "
             "nothing for fix to remove";
    return false;
  }
  for (const Mp3Piece* piece : kept)
    if (!out.CopyFrom(file.get(), piece->offset, piece->bytes)) {
      // An empty reason leaves the failure to out.Problem(), which the caller reports as an output
      // error rather than a bad input.
      reason = out.Problem().empty() ? "copying the frames failed" : "";
      return false;
    }
  std::vector<std::string> changes;
  if (!removed.empty()) changes.push_back(Removed(layout, removed, *first, end));
  if (change != nullptr)
    changes.push_back("cut the stream at byte " + std::to_string(change->offset) +
                      ", where it changes to " + ksound_tools::DescribeFormat(change->format) +
                      ", and dropped the last " + SecondsText(layout.SecondsFrom(change->offset)));
  // changes[0] exists because a file with nothing removed and no cut was refused above.
  done = changes.size() == 2 ? changes[0] + "; " + changes[1] : changes[0];
  return true;
}

}  // namespace ksound_asset
