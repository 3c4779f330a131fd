// ksound-asset: for the people who prepare a game's sound files.
//   ksound-asset check FILE...  does the library load each file as the game would?
//   ksound-asset fix IN OUT     writes a file the library loads
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "asset_check.h"
#include "command_line.h"
#include "exit_codes.h"
#include "file_checks.h"
#include "fixes.h"
#include "library_check.h"
#include "standard_output.h"
#include "stop_signal.h"

namespace {

using namespace ksound_tools;
using ksound_asset::AssetChecker;
using ksound_asset::AssetReport;

// Runs one of two commands. Check asks an AssetChecker about the files in turn and prints a line
// for each verdict. Fix picks a rewrite by the role of IN, lets it write into an OutputFile,
// commits that and has the same checker judge the result, removing OUT if it is still refused.
// Both return an exit code that main hands to ReportWritten, and both look at StopRequested
// between steps, so that a result cut short by a signal is not reported as a verdict.
const char kUsage[] =
    "usage: ksound-asset check FILE...\n"
    "       ksound-asset fix IN OUT\n"
    "\n"
    "check  says for each WAV effect and MP3 music file whether the sound library\n"
    "       loads it exactly as the game would, and if not, which rule refuses it.\n"
    "fix    writes OUT, a file the library loads: an MP3 without the ID3v2 tag or\n"
    "       other bytes before its first frame (and after its last), the audio\n"
    "       bytes unchanged; a WAV without the chunks the library refuses, stereo\n"
    "       IMA ADPCM in its 18-byte layout, and any other encoding libsndfile\n"
    "       reads (float, 24/32-bit, other ADPCMs, AIFF, FLAC) as 16-bit PCM.\n"
    "\n"
    "A file is music when its name ends in .mp3 (or it holds MPEG audio), an\n"
    "effect otherwise.\n"
    "\n"
    "  --help     show this text\n"
    "  --version  show the version\n"
    "\n"
    "Exit codes: 0 every file loads (check) or OUT was written (fix), 1 bad\n"
    "command line, 2 a file does not load or cannot be fixed, 3 OUT cannot be\n"
    "written, 130/143 stopped by SIGINT/SIGTERM (OUT is then not written).\n";

int Usage(const std::string& problem) { return UsageError("ksound-asset", problem); }

// A refused file does not end the run: with three files of which the second is refused, three
// lines are printed and the result is kExitBadInput for the whole list.
int Check(const std::vector<std::string>& files) {
  AssetChecker checker;
  bool allLoad = true;
  for (const std::string& path : files) {
    if (StopRequested()) return StopExitCode();
    const AssetReport report = checker.Check(path, RoleOf(path));
    // A check cut short by the signal says nothing about the file.
    if (StopRequested()) return StopExitCode();
    if (report.loads) {
      std::printf("%s: loads (%s)\n", Printable(path).c_str(), report.description.c_str());
    } else {
      std::printf("%s: %s\n", Printable(path).c_str(), report.reason.c_str());
      allLoad = false;
    }
    // A pipe or file as standard output is fully buffered; the flush lets a reader see each
    // verdict before the next file's check begins.
    std::fflush(stdout);
  }
  // Catches a signal that came after the last check, while its line was being printed.
  if (StopRequested()) return StopExitCode();
  return allLoad ? kExitDone : kExitBadInput;
}

int Fix(const std::string& in, const std::string& outPath) {
  const std::string name = Printable(in);
  const std::string inputProblem = InputProblem(in, InputUse::kFile);
  if (!inputProblem.empty()) {
    std::fprintf(stderr, "ksound-asset: %s: %s\n", name.c_str(), inputProblem.c_str());
    return kExitBadInput;
  }
  // The rename in Commit would replace the input itself if both paths named one file, so this is
  // refused before a temporary file exists.
  if (IsSameFile(in, outPath)) return Usage("OUT must be another file than IN");
  // OUT is replaced by a rename, so it must not be a directory or a device.
  struct stat info;
  // A failing stat passes, as it must for an OUT that does not exist yet. stat follows links, so a
  // link to a regular file passes too, and the rename then replaces the link, not the file it
  // points to.
  if (::stat(outPath.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
    std::fprintf(stderr, "ksound-asset: cannot write %s: %s\n", Printable(outPath).c_str(),
                 S_ISDIR(info.st_mode) ? "is a directory" : "is not a regular file");
    return kExitBadOutput;
  }

  // Taken from IN once and used again for the check of the result, so the ending of OUT has no say
  // in how it is judged.
  const AssetRole role = RoleOf(in);
  AssetChecker checker;
  // From here on, a return before Commit has succeeded makes the destructor remove the temporary
  // file.
  ksound_asset::OutputFile out(outPath);
  std::string reason;
  if (!out.Open(reason)) {
    std::fprintf(stderr, "ksound-asset: cannot write %s: %s\n", Printable(outPath).c_str(),
                 reason.c_str());
    return kExitBadOutput;
  }
  std::string done;
  bool fixed;
  if (checker.Check(in, role).loads) {
    std::FILE* original = std::fopen(in.c_str(), "rb");
    fixed = original != nullptr && out.CopyFrom(original, 0, FileSize(in));
    if (original != nullptr) std::fclose(original);
    done = "already loads; copied unchanged";
  } else {
    fixed = role == AssetRole::kMusic ? ksound_asset::FixMp3(in, out, done, reason)
                                      : ksound_asset::FixEffect(in, out, done, reason);
  }
  // This has to come before the test of fixed: a stop makes CopyFrom return false, and an
  // interrupted run would otherwise be reported as a file that cannot be fixed.
  if (StopRequested()) return StopExitCode();
  if (!fixed) {
    std::fprintf(stderr, "ksound-asset: %s: cannot fix: %s\n", name.c_str(),
                 reason.empty() ? "writing failed" : reason.c_str());
    // The reason also selects the exit code: a text puts the failure down to the input, an empty
    // one to the output.
    return reason.empty() ? kExitBadOutput : kExitBadInput;
  }
  if (!out.Commit(reason)) {
    std::fprintf(stderr, "ksound-asset: cannot write %s: %s\n", Printable(outPath).c_str(),
                 reason.c_str());
    return kExitBadOutput;
  }
  // What was written is judged as any other file.
  const AssetReport after = checker.Check(outPath, role);
  if (!after.loads) {
    // The rename has already happened, so the destructor no longer cleans up and the refused
    // result must be removed by its final name.
    std::remove(outPath.c_str());
    std::fprintf(stderr, "ksound-asset: %s: cannot fix: after the fix it still %s\n", name.c_str(),
                 after.reason.c_str());
    return kExitBadInput;
  }
  std::printf("%s: %s%s%s (%s)\n", Printable(outPath).c_str(), "written from ", name.c_str(),
              done.empty() ? "" : (": " + done).c_str(), after.description.c_str());
  return kExitDone;
}

}  // namespace

int main(int argc, char** argv) {
  InstallStopHandlers();
  CommandLine line;
  const int read = ReadCommandLine(argc, argv, "ksound-asset", kUsage, {}, line);
  // A negative value means that --help or --version was answered, which counts as success; a
  // positive one is already the exit code.
  if (read != 0) return read < 0 ? kExitDone : read;
  std::vector<std::string>& words = line.words;
  if (words.empty()) return Usage("no command given (check or fix)");
  const std::string command = words.front();
  // Without the command, words holds just the operands, which is what the counts below test.
  words.erase(words.begin());
  if (command == "check") {
    if (words.empty()) return Usage("check needs at least one FILE");
    // The lines on standard output are the verdict (and what fix did).
    return ReportWritten("ksound-asset", Check(words), {kExitDone, kExitBadInput});
  }
  if (command == "fix") {
    if (words.size() != 2) return Usage("fix needs IN and OUT");
    return ReportWritten("ksound-asset", Fix(words[0], words[1]), {kExitDone, kExitBadInput});
  }
  return Usage("unknown command '" + command + "' (check or fix)");
}
