/*
 * Runs a program in a child process with chosen standard streams, environment, directory and
 * memory limit, and collects its output, exit and resource use. StartTool prepares everything,
 * forks and returns a RunningTool; FinishTool polls that child until it ends or its time is up,
 * then reads and deletes the capture files. A started tool must be passed to FinishTool, which
 * reaps the child and closes the terminal. Output goes to files, so a tool that writes much does
 * not stall on a full pipe; a pseudo-terminal has to be read while the tool runs. The remaining
 * functions make and remove the files tests work on.
 */
#include "tool_process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/tool_command.h"

extern char** environ;

namespace {

// A file that is missing or empty gives "".
std::string ReadWhole(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// Drops the inherited entries that are overridden, then appends the overrides. The comparison
// includes the '=', so overriding HOME replaces "HOME=/root" but leaves "HOMEPAGE=x" alone.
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

// The array execve expects, ended by a null pointer. It points into the strings themselves, so
// they must outlive it and must not be changed or moved afterwards.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& text : strings) pointers.push_back(&text[0]);
  pointers.push_back(nullptr);
  return pointers;
}

// Reads what the terminal holds now, without waiting.
void DrainTerminal(int terminal, std::string& into) {
  char buffer[4096];
  for (;;) {
    // The terminal was set to O_NONBLOCK, so read fails at once when nothing is waiting, and that
    // ends the loop. On a blocking descriptor this would hang.
    const ssize_t got = ::read(terminal, buffer, sizeof buffer);
    if (got <= 0) return;
    into.append(buffer, static_cast<size_t>(got));
  }
}

}  // namespace

std::string PlayProgram() { return KSOUND_PLAY_PROGRAM; }
std::string DecodeProgram() { return KSOUND_DECODE_PROGRAM; }
std::string AssetProgram() { return KSOUND_ASSET_PROGRAM; }

ScratchFolder::ScratchFolder() {
  std::string pattern = ::testing::TempDir() + "ksound-tools-XXXXXX";
  // mkdtemp replaces the X's in pattern with the name it chose and creates the folder. If it
  // fails, path stays empty, which tells the destructor that there is nothing to remove.
  if (mkdtemp(&pattern[0]) == nullptr) {
    ADD_FAILURE() << "mkdtemp failed for " << pattern;
    return;
  }
  path = pattern + "/";
}

ScratchFolder::~ScratchFolder() {
  if (path.empty()) return;
  std::error_code ignored;
  // The form with an error code does not throw for a file it cannot delete; an exception leaving a
  // destructor would end the test program.
  std::filesystem::remove_all(path, ignored);
}

std::string WriteTextFile(const std::string& path, const std::string& text) {
  // The stream is a temporary, so it is flushed and closed at the end of this statement and the
  // file is complete when the path is returned.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
  return path;
}

std::string Quoted(const std::string& path) {
  std::string quoted = "'";
  // Nothing can be escaped inside single quotes, so a quote closes the word, adds an escaped quote
  // and opens it again: it's becomes 'it'\''s'.
  for (const char c : path) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

bool Shell(const std::string& command) { return std::system(command.c_str()) == 0; }

RunningTool StartTool(const std::string& program, const std::vector<std::string>& arguments,
                      const ToolSetting& setting) {
  RunningTool running;
  // Named by the process and a count: unique without a folder to clean up.
  static int runs = 0;
  const std::string stem = ::testing::TempDir() + "ksound-tool-run-" + std::to_string(getpid()) +
                           "-" + std::to_string(++runs);
  running.outPath = stem + ".out";
  running.errPath = stem + ".err";

  std::vector<std::string> argv = ToolWords(program);
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  std::vector<std::string> envp = MergedEnvironment(setting.environment);
  // Both arrays are built before the fork, so that the child need not allocate memory between fork
  // and execve. argv and envp must not change from here on.
  std::vector<char*> argvPointers = Pointers(argv);
  std::vector<char*> envPointers = Pointers(envp);

  std::string terminalName;
  running.terminalIsStdout = setting.terminalStdout;
  if (setting.terminalStderr || setting.terminalStdout) {
    // O_NOCTTY keeps the new terminal from becoming the controlling terminal of the test process.
    running.terminal = posix_openpt(O_RDWR | O_NOCTTY);
    if (running.terminal < 0 || grantpt(running.terminal) != 0 || unlockpt(running.terminal) != 0) {
      ADD_FAILURE() << "no pseudo-terminal";
      return running;
    }
    terminalName = ptsname(running.terminal);
    fcntl(running.terminal, F_SETFL, O_NONBLOCK);
  }

  const std::string stdinPath = setting.stdinPath.empty() ? "/dev/null" : setting.stdinPath;
  // Taken before the fork, so both the measured time and the timeout include starting the program.
  running.start = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child == 0) {
    // A given descriptor wins over stdinPath.
    const int in =
        setting.stdinDescriptor >= 0 ? setting.stdinDescriptor : open(stdinPath.c_str(), O_RDONLY);
    const int out = setting.terminalStdout
                        ? open(terminalName.c_str(), O_RDWR | O_NOCTTY)
                        : open(running.outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = setting.terminalStderr
                        ? open(terminalName.c_str(), O_RDWR | O_NOCTTY)
                        : open(running.errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    // Comes after the files are opened, so a relative stdinPath is still found from the test's own
    // directory, while a relative program path is looked up from the new one. _exit leaves without
    // flushing the stdio buffers the child copied from the test, which would otherwise be written
    // twice.
    if (!setting.directory.empty() && chdir(setting.directory.c_str()) != 0) _exit(126);
    if (setting.addressSpaceBytes != 0) {
      // Sets the soft and the hard limit alike. The limit outlasts execve, so it holds for the
      // tool and not for the test process.
      const rlimit limit = {setting.addressSpaceBytes, setting.addressSpaceBytes};
      setrlimit(RLIMIT_AS, &limit);
    }
    execve(argv[0].c_str(), argvPointers.data(), envPointers.data());
    // Reached only when execve fails, since it does not return on success; the test then sees exit
    // code 127.
    _exit(127);
  }
  if (child < 0) {
    ADD_FAILURE() << "cannot start " << argv[0];
    return running;
  }
  running.pid = child;
  return running;
}

ToolRun FinishTool(RunningTool& running, double timeoutSeconds) {
  ToolRun run;
  // Nothing was started, so there is no child to wait for, and run keeps its exit code of -1.
  if (running.pid < 0) {
    std::remove(running.outPath.c_str());
    std::remove(running.errPath.c_str());
    return run;
  }
  int status = 0;
  rusage usage = {};
  std::string terminalText;
  const auto deadline =
      running.start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                          std::chrono::duration<double>(timeoutSeconds));
  for (;;) {
    // Returns 0 while the child still runs. wait4 also fills in the resource usage, which the peak
    // memory below is taken from.
    const pid_t done = wait4(running.pid, &status, WNOHANG, &usage);
    if (done == running.pid) break;
    if (done < 0 && errno != EINTR) break;
    // A terminal holds only a limited amount of unread text. Without reading it on each pass, a
    // tool that prints more would block and run into the timeout.
    if (running.terminal >= 0) DrainTerminal(running.terminal, terminalText);
    if (std::chrono::steady_clock::now() > deadline) {
      ADD_FAILURE() << "the tool did not end within " << timeoutSeconds << " s: killed";
      kill(running.pid, SIGKILL);
      // Waits without WNOHANG, because the killed child still has to be reaped; status then
      // reports SIGKILL.
      wait4(running.pid, &status, 0, &usage);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  run.seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - running.start).count();
  // A tool that returns 3 gives exitCode 3 and killedBy 0; one ended by signal 11 gives -1 and 11.
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.killedBy = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  run.peakKilobytes = usage.ru_maxrss;
  run.out = ReadWhole(running.outPath);
  run.err = ReadWhole(running.errPath);
  if (running.terminal >= 0) {
    // Reads once more for what the tool wrote between the last pass and its end. The text then
    // takes the place of the stream that was the terminal, for which no capture file was opened.
    DrainTerminal(running.terminal, terminalText);
    close(running.terminal);
    running.terminal = -1;
    (running.terminalIsStdout ? run.out : run.err) = terminalText;
  }
  std::remove(running.outPath.c_str());
  std::remove(running.errPath.c_str());
  return run;
}

ToolRun RunTool(const std::string& program, const std::vector<std::string>& arguments,
                const ToolSetting& setting) {
  RunningTool running = StartTool(program, arguments, setting);
  return FinishTool(running);
}

RunningTool StartKsoundPlay(const std::vector<std::string>& arguments,
                            const ToolEnvironment& environment) {
  ToolSetting setting;
  setting.environment = environment;
  return StartTool(PlayProgram(), arguments, setting);
}

ToolRun FinishKsoundPlay(RunningTool& running) { return FinishTool(running); }

ToolRun RunKsoundPlay(const std::vector<std::string>& arguments,
                      const ToolEnvironment& environment) {
  RunningTool running = StartKsoundPlay(arguments, environment);
  return FinishTool(running);
}
