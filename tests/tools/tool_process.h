// Runs the built tools as a user would, with their output captured.
#pragma once

#include <chrono>
#include <string>
#include <utility>
#include <vector>

struct ToolRun {
  int exitCode = -1;  // -1 when the program could not be started or was killed
  int killedBy = 0;   // the signal that ended it, when one did
  std::string out;
  std::string err;
  double seconds = 0;      // wall-clock time of the run
  long peakKilobytes = 0;  // largest resident memory of the run
};

using ToolEnvironment = std::vector<std::pair<std::string, std::string>>;

struct ToolSetting {
  ToolEnvironment environment;  // set on top of this process's environment
  // Largest address space of the tool, 0 for no limit.
  unsigned long long addressSpaceBytes = 0;
  // Standard error is a terminal (a pseudo-terminal read by the test).
  bool terminalStderr = false;
  // Standard output is that terminal instead (at most one of the two).
  bool terminalStdout = false;
  // The file standard input reads, /dev/null when empty.
  std::string stdinPath;
  // Or an open descriptor it reads instead (a socket, say); -1 for none.
  int stdinDescriptor = -1;
  // The tool's working directory, this process's when empty.
  std::string directory;
};

// A tool that runs while the test goes on.
struct RunningTool {
  int pid = -1;  // -1 when it could not be started
  std::string outPath;
  std::string errPath;
  int terminal = -1;              // master side of the terminal, when there is one
  bool terminalIsStdout = false;  // else the terminal is standard error
  std::chrono::steady_clock::time_point start;
};

std::string PlayProgram();
std::string DecodeProgram();
// "" when ksound-asset was not built (no libsndfile).
std::string AssetProgram();

RunningTool StartTool(const std::string& program, const std::vector<std::string>& arguments,
                      const ToolSetting& setting = {});
// Waits for it to end (killing it after timeoutSeconds, which fails the
// test) and collects what it wrote.
ToolRun FinishTool(RunningTool& running, double timeoutSeconds = 120);
ToolRun RunTool(const std::string& program, const std::vector<std::string>& arguments,
                const ToolSetting& setting = {});

// ksound-play with the given environment.
RunningTool StartKsoundPlay(const std::vector<std::string>& arguments,
                            const ToolEnvironment& environment = {});
ToolRun FinishKsoundPlay(RunningTool& running);
ToolRun RunKsoundPlay(const std::vector<std::string>& arguments,
                      const ToolEnvironment& environment = {});

// A fresh empty folder for one test's files, removed with everything in it
// when the object goes.
class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  // The folder's path, ending with '/'.
  const std::string& Path() const { return path; }

 private:
  std::string path;
};
// Writes text to path; returns path.
std::string WriteTextFile(const std::string& path, const std::string& text);
// Runs a shell command (sox, lame, ffmpeg to make fixtures); true on exit 0.
bool Shell(const std::string& command);
// The command's word for a path, in single quotes.
std::string Quoted(const std::string& path);
