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
    : picture(options.plot),
      title(options.scene.empty() ? BaseName(options.music) : BaseName(options.scene)),
      render(options.out),
      scene(!options.scene.empty()) {}

PlotSession::~PlotSession() {
  if (!scratch.empty()) std::remove(scratch.c_str());
}

bool PlotSession::Prepare(std::string& error) {
  if (!Wanted()) return true;
  // Checked as --out is: a FIFO would hold the run in its open, a device
  // would take the picture.
  const std::string problem = ksound_tools::OutputProblem(picture, ksound_tools::OutputUse::kFile);
  if (!problem.empty()) {
    error = "cannot write '" + ksound_tools::Printable(picture) + "': " + problem;
    return false;
  }
  if (!render.empty()) return true;
  const char* folder = std::getenv("TMPDIR");
  std::string pattern = std::string(folder != nullptr && *folder != 0 ? folder : "/tmp") +
                        "/ksound-play-plot-XXXXXX.wav";
  const int descriptor = mkstemps(&pattern[0], 4);
  if (descriptor < 0) {
    error = "cannot make a scratch file for the render in " + pattern.substr(0, pattern.rfind('/'));
    return false;
  }
  close(descriptor);
  scratch = render = pattern;
  // Read by the library when it opens its device.
  setenv("KSOUND_OUTPUT", ("manual:" + render).c_str(), 1);
  return true;
}

void PlotSession::Attach(SoundSession& session) {
  if (!Wanted()) return;
  recorder = std::make_unique<PlotRecorder>(session.Sound(), session.Music(), scene);
  recorder->Record().title = title;
  session.SetTap(this);
}

bool PlotSession::Write(std::string& error) {
  if (!Wanted() || recorder == nullptr) return true;
  std::vector<int16_t> samples;
  int channels = 0;
  uint32_t rate = 0;
  if (!ReadPcm16Wav(render, samples, channels, rate, error)) return false;
  const std::string svg = DrawPlot(recorder->Record(), FrameLevels(samples, channels, rate));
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
