// ksound-asset: for the people who prepare a game's sound files.
//   ksound-asset check FILE...  does the library load each file as the game would?
//   ksound-asset fix IN OUT     writes a file the library loads
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "asset_check.h"
#include "command_line.h"
#include "exit_codes.h"
#include "file_checks.h"
#include "fixes.h"
#include "library_check.h"
#include "scratch_file.h"
#include "standard_output.h"
#include "stop_signal.h"

namespace {

using namespace ksound_tools;
using ksound_asset::AssetChecker;
using ksound_asset::AssetReport;

const char kUsage[] =
    "usage: ksound-asset check FILE...\n"
    "       ksound-asset fix [--cut-at-change] [--gain DB | --normalize] IN OUT\n"
    "\n"
    "check  says for each WAV effect and MP3 music file whether the sound library\n"
    "       loads it exactly as the game would, and if not, which rule refuses it.\n"
    "fix    writes OUT, a file the library loads: an MP3's frames without the ID3\n"
    "       and APE tags or other bytes before, between and after them, the audio\n"
    "       bytes unchanged; a WAV without the chunks the library refuses, stereo\n"
    "       IMA ADPCM in its 18-byte layout, and any other encoding libsndfile\n"
    "       reads (float, 24/32-bit, other ADPCMs, AIFF, FLAC) as 16-bit PCM.\n"
    "\n"
    "A file is music when its name ends in .mp3 (or it holds MPEG audio), an\n"
    "effect otherwise. FILE or IN - reads standard input (once); OUT is\n"
    "- for standard output (not a terminal), and what fix says then goes to\n"
    "standard error.\n"
    "\n"
    "  --cut-at-change  end an MP3 where its format (rate, channels, version or\n"
    "                   layer) changes, dropping what follows, instead of refusing it\n"
    "  --gain DB        convert an effect to 16-bit PCM with this gain (-60 to 60);\n"
    "                   a conversion that clips says how many samples and by how much\n"
    "  --normalize      convert an effect with the gain that brings its loudest\n"
    "                   sample to full scale\n"
    "  --help           show this text\n"
    "  --version        show the version\n"
    "\n"
    "Exit codes: 0 every file loads (check) or OUT was written (fix), 1 bad\n"
    "command line, 2 a file does not load, cannot be read or cannot be fixed,\n"
    "3 OUT cannot be written, 130/143 stopped by SIGINT/SIGTERM (OUT is then\n"
    "not written).\n";

constexpr char kTool[] = "ksound-asset";

int Usage(const std::string& problem) { return UsageError(kTool, problem); }

bool ParseGain(const std::string& text, double& db) {
  if (text.empty()) return false;
  errno = 0;
  char* end = nullptr;
  db = std::strtod(text.c_str(), &end);
  return errno == 0 && *end == 0 && db >= -60 && db <= 60;
}

int Fail(int code, const std::string& message) {
  std::fprintf(stderr, "%s: %s\n", kTool, message.c_str());
  return code;
}

// A FILE or IN as given: "-" stands for standard input, copied into a
// scratch file that the library and the fixes read by name.
class Input {
 public:
  explicit Input(std::string given) : name(std::move(given)) {}

  // False with the exit code when it cannot be read.
  bool Ready(InputUse use, int& code) {
    if (name != "-") {
      const std::string problem = InputProblem(name, use);
      if (problem.empty()) return true;
      code = Fail(kExitBadInput, Printable(name) + ": " + problem);
      return false;
    }
    std::string problem;
    if (copy.Make(kTool, problem)) return true;
    code = StopRequested() ? StopExitCode() : Fail(kExitBadInput, "-: " + problem);
    return false;
  }
  // Where the tool reads it.
  const std::string& Path() const { return name == "-" ? copy.Path() : name; }
  // How the messages name it.
  std::string Name() const { return Printable(name); }
  // By the name's extension, or by what standard input holds.
  AssetRole Role() const { return RoleOf(Path()); }

 private:
  std::string name;
  StandardInputCopy copy;
};

bool ReadsStandardInputTwice(const std::vector<std::string>& files) {
  int dashes = 0;
  for (const std::string& file : files) dashes += file == "-" ? 1 : 0;
  return dashes > 1;
}

int Check(const std::vector<std::string>& files) {
  if (ReadsStandardInputTwice(files)) return Usage("standard input can be read once: give - once");
  AssetChecker checker;
  bool allLoad = true;
  for (const std::string& given : files) {
    if (StopRequested()) return StopExitCode();
    Input input(given);
    int code = 0;
    // What cannot be read is an error of its own, not a verdict.
    if (!input.Ready(InputUse::kLibrary, code)) {
      if (StopRequested()) return StopExitCode();
      allLoad = false;
      continue;
    }
    const AssetReport report = checker.Check(input.Path(), input.Role());
    // A check cut short by the signal says nothing about the file.
    if (StopRequested()) return StopExitCode();
    if (report.loads) {
      std::printf("%s: loads (%s)\n", input.Name().c_str(), report.description.c_str());
    } else {
      std::printf("%s: %s\n", input.Name().c_str(), report.reason.c_str());
      allLoad = false;
    }
    std::fflush(stdout);
  }
  if (StopRequested()) return StopExitCode();
  return allLoad ? kExitDone : kExitBadInput;
}

// "" when OUT can be written to; otherwise why not. Nothing is created
// here: a fix refused later leaves nothing behind.
std::string OutProblem(const std::string& out) {
  if (out == "-")
    return isatty(STDOUT_FILENO) != 0 ? "standard output is a terminal; give a file or a pipe" : "";
  // OUT is replaced by a rename, so it must not be a directory or a device.
  struct stat info;
  if (::stat(out.c_str(), &info) == 0 && !S_ISREG(info.st_mode))
    return S_ISDIR(info.st_mode) ? "is a directory" : "is not a regular file";
  const size_t slash = out.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : out.substr(0, slash + 1);
  if (::access(folder.c_str(), W_OK | X_OK) != 0) return std::strerror(errno);
  return "";
}

int Fix(Input& in, const std::string& outPath, const ksound_asset::FixOptions& options) {
  int code = 0;
  if (!in.Ready(InputUse::kFile, code)) return code;
  if (outPath != "-" && IsSameFile(in.Path(), outPath))
    return Usage("OUT must be another file than IN");
  const std::string outProblem = OutProblem(outPath);
  if (!outProblem.empty()) {
    if (outPath == "-") return Usage(outProblem);
    return Fail(kExitBadOutput, "cannot write " + Printable(outPath) + ": " + outProblem);
  }
  const AssetRole role = in.Role();
  if (options.levelled && role == AssetRole::kMusic)
    return Usage("--gain and --normalize level effects; " + in.Name() + " is music");
  if (options.cutAtChange && role == AssetRole::kEffect)
    return Usage("--cut-at-change cuts MP3 music; " + in.Name() + " is an effect");
  // The library's lines and every report go to standard error while
  // standard output carries the file.
  std::unique_ptr<StandardOutputData> data;
  if (outPath == "-") data = std::make_unique<StandardOutputData>();
  AssetChecker checker;
  const AssetReport before = checker.Check(in.Path(), role);
  if (StopRequested()) return StopExitCode();
  ksound_asset::OutputFile out(outPath);
  std::string done;
  std::string reason;
  bool fixed;
  if (before.loads && !options.levelled) {
    std::FILE* original = std::fopen(in.Path().c_str(), "rb");
    fixed = original != nullptr && out.CopyFrom(original, 0, FileSize(in.Path()));
    if (original != nullptr) std::fclose(original);
    done = "already loads; copied unchanged";
  } else {
    fixed = role == AssetRole::kMusic
                ? ksound_asset::FixMp3(in.Path(), options, before.reason, out, done, reason)
                : ksound_asset::FixEffect(in.Path(), options, out, done, reason);
  }
  if (StopRequested()) return StopExitCode();
  const std::string outName = outPath == "-" ? "standard output" : Printable(outPath);
  if (!out.Problem().empty())
    return Fail(kExitBadOutput, "cannot write " + outName + ": " + out.Problem());
  if (!fixed)
    return reason.empty() ? Fail(kExitBadOutput, "writing " + outName + " failed")
                          : Fail(kExitBadInput, in.Name() + ": cannot fix: " + reason);
  if (!out.Close(reason)) return Fail(kExitBadOutput, "cannot write " + outName + ": " + reason);
  // What was written is judged as any other file, before it takes OUT's place.
  const AssetReport after = checker.Check(out.TemporaryPath(), role);
  if (StopRequested()) return StopExitCode();
  if (!after.loads)
    return Fail(kExitBadInput,
                in.Name() + ": cannot fix: " + done + ", but after that it still " + after.reason);
  if (!out.Commit(reason) || (data != nullptr && !data->CopyFile(out.TemporaryPath(), reason)))
    return Fail(kExitBadOutput, "cannot write " + outName + ": " + reason);
  // Standard output holds the file itself: the report goes beside it.
  std::fprintf(data != nullptr ? stderr : stdout, "%s: written from %s%s (%s)\n",
               Printable(outPath).c_str(), in.Name().c_str(),
               done.empty() ? "" : (": " + done).c_str(), after.description.c_str());
  return kExitDone;
}

}  // namespace

int main(int argc, char** argv) {
  InstallStopHandlers();
  CommandLine line;
  const int read = ReadCommandLine(argc, argv, kTool, kUsage, {"--cut-at-change", "--normalize"},
                                   line, {"--gain"});
  if (read != 0) return read < 0 ? kExitDone : read;
  std::vector<std::string>& words = line.words;
  if (words.empty()) return Usage("no command given (check or fix)");
  const std::string command = words.front();
  words.erase(words.begin());
  if (command == "check") {
    if (words.empty()) return Usage("check needs at least one FILE");
    if (!line.flags.empty()) return Usage(line.flags.front() + " is an option of fix");
    if (!line.values.empty()) return Usage(line.values.front().first + " is an option of fix");
    // The lines on standard output are the verdict (and what fix did).
    return ReportWritten(kTool, Check(words), {kExitDone, kExitBadInput});
  }
  if (command == "fix") {
    if (words.size() != 2) return Usage("fix needs IN and OUT");
    ksound_asset::FixOptions options;
    options.cutAtChange = line.Has("--cut-at-change");
    options.normalize = line.Has("--normalize");
    if (const std::string* gain = line.Value("--gain")) {
      if (options.normalize) return Usage("give --gain or --normalize, not both");
      if (!ParseGain(*gain, options.gainDb))
        return Usage("--gain takes decibels from -60 to 60, not '" + *gain + "'");
    }
    options.levelled = options.normalize || line.Value("--gain") != nullptr;
    Input in(words[0]);
    const int code = Fix(in, words[1], options);
    // A fix to standard output reports on standard error.
    return words[1] == "-" ? code : ReportWritten(kTool, code, {kExitDone, kExitBadInput});
  }
  return Usage("unknown command '" + command + "' (check or fix)");
}
