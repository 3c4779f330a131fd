#include "asset_check.h"

#include <cstdio>
#include <memory>

#include "file_checks.h"
#include "fixes.h"
#include "mp3_file.h"
#include "stop_signal.h"
#include "wav_layout.h"

namespace ksound_asset {
namespace {

using ksound_tools::AssetRole;

std::string Seconds(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f s", seconds);
  return text;
}

// The whole stream followed as the player plays it: a frame it refuses, or
// one of another format, ends the music in the game, with "Mp3Music bad
// sync in mp3 file".
void CheckMusicStream(const std::string& path, AssetReport& report) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    report.loads = false;
    report.reason = "cannot be read";
    return;
  }
  ksound_tools::ByteStream stream(file);
  const ksound::Mp3StreamLength length = ksound::MeasureMp3Stream(stream);
  if (length.refusal != ksound::Mp3Refusal::kNone) {
    std::fclose(file);
    report.loads = false;
    report.reason = "the player's first header is refused";
    return;
  }
  const uint64_t size = ksound_tools::FileSize(path);
  const uint64_t endsAt = length.end.offset;
  // Only bytes past the last frame are what fix drops; a frame the decoder
  // refuses among the others (another rate joined on) stays in the file.
  const bool afterLastFrame =
      ksound::EndIsReported(length.end.reason) && endsAt >= EndOfFrames(file, 0, size);
  std::fclose(file);
  if (length.end.reason == ksound::Mp3EndReason::kFormatChange) {
    report.loads = false;
    report.reason = "plays " + Seconds(length.Seconds()) + ", then a frame of another format (" +
                    ksound_tools::DescribeFormat(length.end.next) + ") at offset " +
                    std::to_string(endsAt) + " of " + std::to_string(size) +
                    " ends the music (the game prints \"Mp3Music bad sync in mp3 file\")";
    return;
  }
  if (ksound::EndIsReported(length.end.reason)) {
    report.loads = false;
    report.reason =
        "plays " + Seconds(length.Seconds()) + ", then the decoder refuses the bytes at offset " +
        std::to_string(endsAt) + " of " + std::to_string(size) +
        " and the music ends there (the game prints \"Mp3Music bad sync in mp3 file\"" +
        (afterLastFrame ? "; ksound-asset fix drops what follows the last frame)" : ")");
    return;
  }
  report.description =
      ksound_tools::DescribeFormat(length.format) + ", " + Seconds(length.Seconds());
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
      if (IsCutShortPcm(layout)) {
        report.loads = false;
        report.reason = "is cut short: its data chunk claims " +
                        Seconds(PcmSeconds(layout, layout.dataSizeField)) + ", the file holds " +
                        Seconds(PcmSeconds(layout, layout.dataBytes)) +
                        "; the library plays what is missing as silence (ksound-asset fix ends it "
                        "at its last sample)";
      }
    }
  }
  return report;
}

}  // namespace ksound_asset
