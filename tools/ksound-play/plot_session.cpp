#include "plot_session.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <unistd.h>

#include "file_checks.h"
#include "plot_levels.h"
#include "plot_picture.h"

namespace ksound_play {
namespace {

std::string BaseName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

PlotSession::PlotSession(const PlayOptions& options)
    : picture_(options.plot),
      title_(options.scene.empty() ? BaseName(options.music) : BaseName(options.scene)),
      render_(options.out),
      scene_(!options.scene.empty()) {}

PlotSession::~PlotSession() {
  if (!scratch_.empty()) std::remove(scratch_.c_str());
}

bool PlotSession::Prepare(std::string& error) {
  if (!Wanted()) return true;
  // Checked as --out is: a FIFO would hold the run in its open, a device
  // would take the picture.
  const std::string problem = ksound_tools::OutputProblem(picture_, ksound_tools::OutputUse::kFile);
  if (!problem.empty()) {
    error = "cannot write '" + ksound_tools::Printable(picture_) + "': " + problem;
    return false;
  }
  if (!render_.empty()) return true;
  const char* folder = std::getenv("TMPDIR");
  std::string pattern = std::string(folder != nullptr && *folder != 0 ? folder : "/tmp") +
                        "/ksound-play-plot-XXXXXX.wav";
  const int descriptor = mkstemps(&pattern[0], 4);
  if (descriptor < 0) {
    error = "cannot make a scratch file for the render in " + pattern.substr(0, pattern.rfind('/'));
    return false;
  }
  close(descriptor);
  scratch_ = render_ = pattern;
  // Read by the library when it opens its device.
  setenv("KSOUND_OUTPUT", ("manual:" + render_).c_str(), 1);
  return true;
}

void PlotSession::Attach(SoundSession& session) {
  if (!Wanted()) return;
  recorder_ = std::make_unique<PlotRecorder>(session.Sound(), session.Music(), scene_);
  recorder_->Record().title = title_;
  session.SetTap(recorder_.get());
}

bool PlotSession::Write(std::string& error) {
  if (!Wanted() || recorder_ == nullptr) return true;
  std::vector<int16_t> samples;
  int channels = 0;
  uint32_t rate = 0;
  if (!ReadPcm16Wav(render_, samples, channels, rate, error)) return false;
  mixRate_ = rate;
  const std::string svg = DrawPlot(recorder_->Record(), FrameLevels(samples, channels, rate));
  std::ofstream file(picture_, std::ios::binary | std::ios::trunc);
  file << svg;
  file.close();
  if (!file.good()) {
    error = "writing '" + ksound_tools::Printable(picture_) + "' failed";
    return false;
  }
  return true;
}

}  // namespace ksound_play
