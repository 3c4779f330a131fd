#include "asset_check.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>

#include "file_checks.h"
#include "mp3_layout.h"
#include "mp3_file.h"
#include "report_words.h"
#include "stop_signal.h"
#include "wav_layout.h"

namespace ksound_asset {
namespace {

using ksound_tools::AssetRole;

// What ksound-asset fix does about the bytes the decoder refuses at offset,
// when they are a tag or other data it removes: "; ksound-asset fix removes
// the 5 bytes there and keeps the 2.06 s after them".
std::string FixHint(const Mp3Layout& layout, uint64_t offset) {
  const Mp3Piece* piece = layout.PieceAt(offset);
  if (piece == nullptr || piece->kind == PieceKind::kFrames) return "";
  static const char* const kTagNames[] = {"", "ID3v2 tag", "ID3v1 tag", "APE tag", ""};
  const bool other = piece->kind == PieceKind::kOther;
  const std::string what =
      other ? Count(piece->bytes, "byte") : kTagNames[static_cast<int>(piece->kind)];
  const double after = layout.SecondsFrom(offset);
  if (after <= 0) return "; ksound-asset fix drops the " + what + " after the last frame";
  return "; ksound-asset fix removes the " + what + " there and keeps the " + SecondsText(after) +
         " after " + (other && piece->bytes != 1 ? "them" : "it");
}

// The whole stream followed as the player plays it: a frame it refuses ends
// the music in the game, with "Mp3Music bad sync in mp3 file", and so does
// a frame of another format.
void CheckMusicStream(const std::string& path, AssetReport& report) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    report.loads = false;
    report.reason = "cannot be read";
    return;
  }
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> closer(file, std::fclose);
  ksound_tools::ByteStream stream(file);
  const ksound::Mp3StreamLength played = ksound::MeasureMp3Stream(stream);
  if (played.refusal != ksound::Mp3Refusal::kNone) {
    report.loads = false;
    report.reason = "the player's first header is refused";
    return;
  }
  const uint64_t size = ksound_tools::FileSize(path);
  Mp3Layout layout;
  std::string unread;
  const bool laidOut = ReadMp3Layout(file, size, layout, unread) && layout.FirstFrames() != nullptr;
  const Mp3Piece* change = laidOut ? layout.FormatChange() : nullptr;
  const uint64_t endsAt = played.end.offset;
  if (change != nullptr &&
      (played.end.reason == ksound::Mp3EndReason::kFormatChange || change->offset <= endsAt)) {
    report.loads = false;
    report.reason = FormatChangeText(layout, *change);
    return;
  }
  if (ksound::EndIsReported(played.end.reason)) {
    report.loads = false;
    report.reason = "plays " + SecondsText(played.Seconds()) +
                    ", then the decoder refuses the bytes at offset " + std::to_string(endsAt) +
                    " of " + std::to_string(size) +
                    " and the music ends there (the game prints \"" + ksound::kBadSyncLine + "\"" +
                    (laidOut ? FixHint(layout, endsAt) : "") + ")";
    return;
  }
  report.description =
      ksound_tools::DescribeFormat(played.format) + ", " + SecondsText(played.Seconds());
}

// Two lengths in seconds, with as many decimals as it takes to tell them
// apart (two at least, six at most).
std::pair<std::string, std::string> DistinctSeconds(double a, double b) {
  char first[32];
  char second[32];
  for (int decimals = 2;; ++decimals) {
    std::snprintf(first, sizeof first, "%.*f s", decimals, a);
    std::snprintf(second, sizeof second, "%.*f s", decimals, b);
    if (std::strcmp(first, second) != 0 || decimals == 6) break;
  }
  return {first, second};
}

// The library makes an effect's sound buffer as long as its data chunk
// claims, and plays what the file does not hold as silence: a hole in
// every loop of it.
std::string CutShortReason(const WavLayout& layout) {
  std::pair<std::string, std::string> lengths;
  std::string held;
  std::string missing;
  std::string fixed;
  if (IsCutShortPcm(layout)) {
    lengths = DistinctSeconds(PcmSeconds(layout, layout.dataSizeField),
                              PcmSeconds(layout, layout.dataBytes));
    held = "the file holds " + lengths.second + " (" + std::to_string(layout.dataBytes) + " of " +
           Count(layout.dataSizeField, "byte") + ")";
    const uint32_t bytes = layout.dataSizeField - layout.dataBytes;
    const double seconds = PcmSeconds(layout, bytes);
    missing = seconds >= 0.005 ? SecondsText(seconds) : Count(bytes, "byte");
    fixed = "its last sample";
  } else if (IsCutShortImaAdpcm(layout)) {
    const double rate = layout.sampleRate;
    // The claim counts bytes of decoded 16-bit stereo: four to a frame.
    const uint32_t claimedFrames = layout.dataSizeField / 4;
    const uint32_t frames = ImaAdpcmFrames(layout.dataBytes, layout.blockAlign);
    lengths = DistinctSeconds(claimedFrames / rate, frames / rate);
    held = "its blocks hold " + lengths.second + " (" +
           std::to_string(layout.dataBytes / layout.blockAlign) + " of " +
           Count(ImaAdpcmBlocksClaimed(layout), "block") + ")";
    missing = SecondsText((claimedFrames - frames) / rate);
    fixed = "its last whole block";
  } else {
    return "";
  }
  return "is cut short: its data chunk claims " + lengths.first + ", " + held +
         "; the library plays the missing " + missing +
         " as silence (ksound-asset fix ends it at " + fixed + ")";
}

}  // namespace

AssetReport AssetChecker::Check(const std::string& path, AssetRole role) {
  AssetReport report;
  const ksound_tools::LibraryVerdict verdict = library.Check(path, role);
  report.loads = verdict.loads;
  report.reason = verdict.reason;
  if (!report.loads) return report;
  if (role == AssetRole::kMusic) {
    CheckMusicStream(path, report);
  } else {
    WavLayout layout;
    std::string ignored;
    if (ReadWavLayout(path, layout, ignored)) {
      report.description = Describe(layout);
      // The library loads it, but not as it was made: no pass.
      const std::string cutShort = CutShortReason(layout);
      if (!cutShort.empty()) {
        report.loads = false;
        report.reason = cutShort;
      }
    }
  }
  return report;
}

}  // namespace ksound_asset
