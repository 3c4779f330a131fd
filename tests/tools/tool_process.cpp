#include "tool_process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

extern char** environ;

namespace {

std::string ReadWhole(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

std::vector<std::string> MergedEnvironment(const ToolEnvironment& overrides) {
  std::vector<std::string> merged;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    bool replaced = false;
    for (const auto& item : overrides)
      if (text.compare(0, item.first.size() + 1, item.first + "=") == 0) replaced = true;
    if (!replaced) merged.push_back(text);
  }
  for (const auto& item : overrides) merged.push_back(item.first + "=" + item.second);
  return merged;
}

std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& text : strings) pointers.push_back(&text[0]);
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

ScratchFolder::ScratchFolder() {
  std::string pattern = ::testing::TempDir() + "ksound-play-XXXXXX";
  if (mkdtemp(&pattern[0]) == nullptr) {
    ADD_FAILURE() << "mkdtemp failed for " << pattern;
    return;
  }
  path_ = pattern + "/";
}

ScratchFolder::~ScratchFolder() {
  if (path_.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string WriteTextFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
  return path;
}

RunningTool StartKsoundPlay(const std::vector<std::string>& arguments,
                            const ToolEnvironment& environment) {
  RunningTool running;
  // Named by the process and a count: unique without a folder to clean up.
  static int runs = 0;
  const std::string stem = ::testing::TempDir() + "ksound-play-run-" + std::to_string(getpid()) +
                           "-" + std::to_string(++runs);
  running.outPath = stem + ".out";
  running.errPath = stem + ".err";
  const std::string& outPath = running.outPath;
  const std::string& errPath = running.errPath;

  std::vector<std::string> argv = {KSOUND_PLAY_PROGRAM};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  std::vector<std::string> envp = MergedEnvironment(environment);
  std::vector<char*> argvPointers = Pointers(argv);
  std::vector<char*> envPointers = Pointers(envp);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  running.start = std::chrono::steady_clock::now();
  pid_t child = 0;
  const int spawned = posix_spawn(&child, argv[0].c_str(), &actions, nullptr, argvPointers.data(),
                                  envPointers.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    ADD_FAILURE() << "cannot start " << argv[0];
    return running;
  }
  running.pid = child;
  return running;
}

ToolRun FinishKsoundPlay(const RunningTool& running) {
  ToolRun run;
  if (running.pid < 0) {
    std::remove(running.outPath.c_str());
    std::remove(running.errPath.c_str());
    return run;
  }
  int status = 0;
  while (waitpid(running.pid, &status, 0) < 0 && errno == EINTR) {
  }
  run.seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - running.start).count();
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.out = ReadWhole(running.outPath);
  run.err = ReadWhole(running.errPath);
  std::remove(running.outPath.c_str());
  std::remove(running.errPath.c_str());
  return run;
}

ToolRun RunKsoundPlay(const std::vector<std::string>& arguments,
                      const ToolEnvironment& environment) {
  return FinishKsoundPlay(StartKsoundPlay(arguments, environment));
}
