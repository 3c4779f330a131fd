// Runs the built ksound-play as a user would, with its output captured.
#pragma once

#include <chrono>
#include <string>
#include <utility>
#include <vector>

struct ToolRun {
  int exitCode = -1;  // -1 when the program could not be started or was killed
  std::string out;
  std::string err;
  double seconds = 0;  // wall-clock time of the run
};

using ToolEnvironment = std::vector<std::pair<std::string, std::string>>;

// A ksound-play that runs while the test goes on.
struct RunningTool {
  int pid = -1;  // -1 when it could not be started
  std::string outPath;
  std::string errPath;
  std::chrono::steady_clock::time_point start;
};

// Starts ksound-play with arguments and the given environment variables set
// on top of this process's environment.
RunningTool StartKsoundPlay(const std::vector<std::string>& arguments,
                            const ToolEnvironment& environment = {});
// Waits for it to end and collects what it wrote.
ToolRun FinishKsoundPlay(const RunningTool& running);
// Both in one.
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
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};
// Writes text to path; returns path.
std::string WriteTextFile(const std::string& path, const std::string& text);
