// ksound-play: plays music, effects or a background-music scene through the
// sound library exactly as a game does, on the sound card or into a WAV file.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "command_line.h"
#include "exit_codes.h"
#include "file_checks.h"
#include "frame_clock.h"
#include "library_lines.h"
#include "play_options.h"
#include "plot_session.h"
#include "progress_line.h"
#include "render_loop.h"
#include "rendered_output.h"
#include "scratch_file.h"
#include "show_setup.h"
#include "sound_session.h"
#include "standard_output.h"
#include "stop_signal.h"

namespace {

using namespace ksound_tools;

// "" when neither --out nor --plot names an input nor each other; else why.
std::string OverwrittenInput(const ksound_play::PlayOptions& options,
                             const std::vector<std::string>& inputs) {
  const std::pair<const char*, const std::string*> outputs[] = {{"--out", &options.out},
                                                                {"--plot", &options.plot}};
  for (const auto& output : outputs) {
    if (output.second->empty()) continue;
    for (const std::string& input : inputs)
      if (IsSameFile(*output.second, input))
        return std::string(output.first) + " would overwrite its input '" + Printable(input) + "'";
  }
  if (!options.out.empty() &&
      (options.out == options.plot || IsSameFile(options.out, options.plot)))
    return "--plot and --out name one file, '" + Printable(options.out) + "'";
  return "";
}

// How "wrote ..." names an output.
std::string WrittenName(const std::string& output) {
  return output == "-" ? "- (standard output)" : Printable(output);
}

int Fail(const std::string& message, int code) {
  std::fprintf(stderr, "ksound-play: %s\n", message.c_str());
  return code;
}

// The run; forwardLost says whether a line of the library's failed to reach
// standard output.
int Play(int argc, char** argv, bool& forwardLost) {
  using namespace ksound_play;
  // From the start: an interrupt at any point ends the run through the
  // releases that complete a WAV file.
  InstallStopHandlers();
  PlayOptions options;
  std::string error;
  if (!ParsePlayOptions(argc, argv, options, error))
    return Fail(error + " (ksound-play --help shows the usage)", kExitUsage);
  if (options.help) {
    std::fputs(PlayUsage(), stdout);
    return kExitDone;
  }
  if (options.version) {
    PrintVersion("ksound-play");
    return kExitDone;
  }
  // "-" puts a file's bytes on standard output: never a terminal, and
  // whatever else would go there goes to standard error instead.
  const bool dataOut = options.out == "-" || options.plot == "-";
  if (dataOut && isatty(STDOUT_FILENO) != 0)
    return UsageError("ksound-play", "standard output is a terminal; give " +
                                         std::string(options.out == "-" ? "--out" : "--plot") +
                                         " a file, or - with a pipe");
  std::unique_ptr<StandardOutputData> data;
  if (dataOut) data = std::make_unique<StandardOutputData>();

  ProgressLine* progressForReports = nullptr;
  ShowSetup setup;
  std::vector<std::string> errors;
  if (!SetUpShow(
          options,
          [&progressForReports] {
            if (progressForReports != nullptr) progressForReports->Interrupt();
          },
          setup, errors)) {
    for (const std::string& line : errors) std::fprintf(stderr, "ksound-play: %s\n", line.c_str());
    return StopRequested() ? StopExitCode() : kExitBadInput;
  }

  // Before the output checks, which create (and so empty) their files.
  const std::string overwritten = OverwrittenInput(options, setup.inputs);
  if (!overwritten.empty()) return UsageError("ksound-play", overwritten);

  // The WAV file the library renders into: --out's, or a scratch file for
  // --out - (copied to standard output once complete) or for --plot alone.
  std::string render = options.out;
  ScratchFile scratch;
  if (options.out == "-" || (options.out.empty() && !options.plot.empty())) {
    if (!scratch.Make("ksound-play-render", ".wav", error)) return Fail(error, kExitBadOutput);
    render = scratch.Path();
  } else if (!render.empty()) {
    const std::string problem = OutputProblem(render, OutputUse::kFile);
    if (!problem.empty())
      return Fail("cannot write '" + Printable(render) + "': " + problem, kExitBadOutput);
  }
  // Read by the library when it opens its device, in CreateSound's Init.
  if (!render.empty()) setenv("KSOUND_OUTPUT", ("manual:" + render).c_str(), 1);

  PlotSession plot(options, render);
  if (!plot.Prepare(error)) return Fail(error, kExitBadOutput);

  double reached = 0;
  bool libraryReported = false;
  {
    // The library's lines go to standard output as it would print them,
    // through its sink, which notes that one came.
    LibraryLines lines(LibraryLines::Use::kPassOn);
    {
      SoundSession session;
      if (!session.Open(setup.files.get(), error)) return Fail(error, kExitLibraryFailed);
      plot.Attach(session, setup.files.get());
      const std::unique_ptr<FrameClock> clock = MakeFrameClock();
      const bool rendering = !options.out.empty() || plot.Wanted();
      ProgressLine progress(isatty(STDERR_FILENO) != 0, rendering, setup.show->Length(), stderr);
      progressForReports = &progress;
      reached = RunShow(session, *setup.show, *clock, progress, StopFlag());
      progressForReports = nullptr;
    }  // the last Release closes the output, which completes the WAV file
    libraryReported = lines.Any();
    forwardLost = lines.PassOnFailed();
  }

  if (!options.out.empty()) {
    std::string problem;
    uint32_t rate = 0;
    if (!IsCompleteWav(render, rate, problem))
      return Fail("writing '" + Printable(options.out) + "' failed: " + problem, kExitBadOutput);
    if (options.out == "-" && !data->CopyFile(render, problem))
      return Fail(problem, kExitBadOutput);
    std::printf("wrote %s: %.2f s mixed at %u Hz\n", WrittenName(options.out).c_str(), reached,
                rate);
  }
  if (plot.Wanted()) {
    if (!plot.Write(data.get(), error)) return Fail(error, kExitBadOutput);
    std::printf("wrote %s: the run mixed at %u Hz\n", WrittenName(plot.Picture()).c_str(),
                plot.MixRate());
  }
  if (libraryReported)
    return Fail("the sound library reported a failure while playing (its line is above)",
                kExitLibraryFailed);
  return StopRequested() ? StopExitCode() : kExitDone;
}

}  // namespace

int main(int argc, char** argv) {
  bool forwardLost = false;
  const int code = Play(argc, argv, forwardLost);
  // What it printed (the controller's reports, the files written) is its
  // result too.
  return ReportWritten("ksound-play", code, {kExitDone}, forwardLost);
}
