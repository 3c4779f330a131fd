#include "plot_session.h"

#include <fstream>
#include <utility>

#include "effects/wav_rules.h"
#include "file_checks.h"
#include "plot_levels.h"
#include "plot_picture.h"

namespace ksound_play {
namespace {

// "scenes/walk.txt" gives "walk.txt"; a path without a slash comes back whole.
std::string BaseName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

PlotSession::PlotSession(const PlayOptions& options, std::string renderPath)
    : picture(options.plot),
      title(options.scene.empty() ? BaseName(options.music) : BaseName(options.scene)),
      render(std::move(renderPath)),
      scene(!options.scene.empty()) {}

bool PlotSession::Prepare(std::string& error) const {
  if (!Wanted() || picture == "-") return true;
  // Checked as --out is: a FIFO would hold the run in its open, a device
  // would take the picture.
  const std::string problem = ksound_tools::OutputProblem(picture, ksound_tools::OutputUse::kFile);
  if (problem.empty()) return true;
  error = "cannot write '" + ksound_tools::Printable(picture) + "': " + problem;
  return false;
}

void PlotSession::Attach(SoundSession& session, HostFileSystem* files) {
  if (!Wanted()) return;
  // How long a voice of the effect plays: its sound buffer, as long as its
  // data chunk claims, at the buffer's format.
  auto effectLength = [files](const KSoundPathChar* path) {
    const ksound::WavVerdict verdict = ksound::CheckEffectFile(files, path);
    const WAVEFORMATEX& format = verdict.bufferFormat;
    if (verdict.refusal != ksound::WavRefusal::kNone || format.nBlockAlign == 0 ||
        format.nSamplesPerSec == 0)
      return 0.0;
    // Whole frames: the mixer plays no part of one.
    const uint32_t frames = verdict.facts.dataSize / format.nBlockAlign;
    return static_cast<double>(frames) / format.nSamplesPerSec;
  };
  recorder = std::make_unique<PlotRecorder>(session.Sound(), session.Music(), scene, effectLength);
  recorder->Record().title = title;
  session.SetTap(this);
}

bool PlotSession::Write(ksound_tools::StandardOutputData* data, std::string& error) {
  if (!Wanted() || recorder == nullptr) return true;
  HeardLevels levels;
  if (!ReadFrameLevels(render, levels, error)) return false;
  mixRate = levels.sampleRate;
  const std::string svg = DrawPlot(recorder->Record(), levels);
  if (picture == "-") return data != nullptr && data->Write(svg, error);
  std::ofstream file(picture, std::ios::binary | std::ios::trunc);
  file << svg;
  file.close();
  if (!file.good()) {
    error = "writing '" + ksound_tools::Printable(picture) + "' failed";
    return false;
  }
  return true;
}

}  // namespace ksound_play
