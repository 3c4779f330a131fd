#include "asset_check.h"

#include <cstdio>
#include <memory>

#include "file_checks.h"
#include "fixes.h"
#include "player_decode.h"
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

// The whole stream through the player's decoder: a frame it refuses ends
// the music in the game, with "Mp3Music bad sync in mp3 file".
void CheckMusicStream(const std::string& path, AssetReport& report) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    report.loads = false;
    report.reason = "cannot be read";
    return;
  }
  ksound_tools::ByteStream stream(file);
  ksound_tools::PlayerDecode decode(stream, 0);
  if (decode.Open() != ksound_tools::PlayerDecode::Start::kDecoding) {
    std::fclose(file);
    report.loads = false;
    report.reason = "the player's first header is refused";
    return;
  }
  alignas(4) int16_t pcm[ksound_tools::PlayerDecode::kLongestFrameOutput / 2];
  uint64_t bytes = 0;
  while (!ksound_tools::StopRequested()) {
    const int32_t produced = decode.Next(pcm);
    if (produced < 0) break;
    bytes += static_cast<uint64_t>(produced);
  }
  const uint64_t size = ksound_tools::FileSize(path);
  // Only bytes past the last frame are what fix drops; a frame the decoder
  // refuses among the others (another rate joined on) stays in the file.
  const bool afterLastFrame =
      decode.Refused() && static_cast<uint64_t>(decode.RefusedAt()) >= EndOfFrames(file, 0, size);
  std::fclose(file);
  const ksound::OutputFormat& format = decode.Format();
  const double seconds =
      static_cast<double>(bytes) / (2.0 * format.channels * static_cast<double>(format.sampleRate));
  if (decode.Refused()) {
    report.loads = false;
    report.reason =
        "plays " + Seconds(seconds) + ", then the decoder refuses the bytes at offset " +
        std::to_string(decode.RefusedAt()) + " of " + std::to_string(size) +
        " and the music ends there (the game prints \"Mp3Music bad sync in mp3 file\"" +
        (afterLastFrame ? "; ksound-asset fix drops what follows the last frame)" : ")");
    return;
  }
  report.description = decode.Describe() + ", " + Seconds(seconds);
}

}  // namespace

AssetReport AssetChecker::Check(const std::string& path, AssetRole role) {
  AssetReport report;
  const ksound_tools::LibraryVerdict verdict = library_.Check(path, role);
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
