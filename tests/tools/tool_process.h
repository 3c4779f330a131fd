// Runs the built ksound-play as a user would, with its output captured.
#pragma once

#include <string>
#include <utility>
#include <vector>

struct ToolRun {
  int exitCode = -1;  // -1 when the program could not be started or was killed
  std::string out;
  std::string err;
  double seconds = 0;  // wall-clock time of the run
};

// Runs ksound-play with arguments and the given environment variables set on
// top of this process's environment.
ToolRun RunKsoundPlay(const std::vector<std::string>& arguments,
                      const std::vector<std::pair<std::string, std::string>>& environment = {});

// A fresh empty directory for one test's files, ending with '/'.
std::string MakeScratchFolder();
// Writes text to path; returns path.
std::string WriteTextFile(const std::string& path, const std::string& text);
