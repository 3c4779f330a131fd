// ksound-play: plays music, effects or a background-music scene through the
// sound library exactly as a game does, on the sound card or into a WAV file.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "frame_clock.h"
#include "play_options.h"
#include "plot_session.h"
#include "progress_line.h"
#include "render_loop.h"
#include "show_setup.h"
#include "sound_session.h"

namespace {

// Longer renders than this show their progress.
constexpr double kQuietRenderSeconds = 4;

volatile std::sig_atomic_t g_stopRequested = 0;

void RequestStop(int) { g_stopRequested = 1; }

int Fail(const std::string& message, int code) {
  std::fprintf(stderr, "ksound-play: %s\n", message.c_str());
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace ksound_play;
  // From the start: an interrupt at any point ends the run through the
  // releases that complete a WAV file.
  std::signal(SIGINT, RequestStop);
  std::signal(SIGTERM, RequestStop);
  PlayOptions options;
  std::string error;
  if (!ParsePlayOptions(argc, argv, options, error))
    return Fail(error + " (ksound-play --help shows the usage)", 2);
  if (options.help) {
    std::fputs(PlayUsage(), stdout);
    return 0;
  }

  ProgressLine* progressForReports = nullptr;
  ShowSetup setup;
  std::vector<std::string> errors;
  if (!SetUpShow(
          options,
          [&progressForReports] {
            if (progressForReports != nullptr) progressForReports->Interrupt();
          },
          setup, errors)) {
    for (const std::string& line : errors) std::fprintf(stderr, "%s\n", line.c_str());
    return 2;
  }

  if (!options.out.empty()) {
    if (!std::ofstream(options.out, std::ios::binary | std::ios::trunc).good())
      return Fail("cannot write '" + options.out + "'", 2);
    // Read by the library when it opens its device, in CreateSound's Init.
    setenv("KSOUND_OUTPUT", ("manual:" + options.out).c_str(), 1);
  }

  PlotSession plot(options);
  if (!plot.Prepare(error)) return Fail(error, 2);

  double reached = 0;
  {
    SoundSession session;
    if (!session.Open(setup.files.get(), error)) return Fail(error, 1);
    plot.Attach(session);
    const std::unique_ptr<FrameClock> clock = MakeFrameClock();
    const double length = setup.show->Length();
    ProgressLine progress(!options.out.empty() && length > kQuietRenderSeconds, length, stderr);
    progressForReports = &progress;
    reached = RunShow(session, *setup.show, *clock, progress, g_stopRequested);
    progressForReports = nullptr;
  }  // the last Release closes the output, which completes the WAV file

  if (!options.out.empty()) std::printf("wrote %s: %.2f s\n", options.out.c_str(), reached);
  if (plot.Wanted()) {
    if (!plot.Write(error)) return Fail(error, 1);
    std::printf("wrote %s\n", plot.Picture().c_str());
  }
  return 0;
}
