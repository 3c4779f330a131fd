// The sound library reports its failures as lines on standard output and
// nowhere else. These classes let a tool hear them: one takes the lines of a
// single call, the other watches everything printed while a tool plays.
#pragma once

#include <atomic>
#include <string>
#include <thread>

namespace ksound_tools {

// True when text holds a line of the library's own (its "[Sound]\t" and
// "[Music] " lines and the few without a prefix).
bool HoldsLibraryReport(const std::string& text);

// While it lives, standard output goes to a temporary file; Take() ends the
// capture and returns what was written (at most 64 KB of it).
class StdoutCapture {
 public:
  StdoutCapture();
  ~StdoutCapture();
  StdoutCapture(const StdoutCapture&) = delete;
  StdoutCapture& operator=(const StdoutCapture&) = delete;

  std::string Take();
  // False when no temporary file could be made: nothing is captured.
  bool Active() const { return capture_ >= 0; }

 private:
  int savedStdout_ = -1;
  int capture_ = -1;
};

// While it lives, standard output passes through a pipe to where it went
// before, in order and unchanged, and any library report in it is noticed.
class LibraryReportWatch {
 public:
  LibraryReportWatch();
  // Stops watching: flushes standard output and waits for the last bytes.
  ~LibraryReportWatch();
  LibraryReportWatch(const LibraryReportWatch&) = delete;
  LibraryReportWatch& operator=(const LibraryReportWatch&) = delete;

  // Ends the watch early (what the destructor does); idempotent.
  void Finish();
  // Returns once what has been written to standard output so far has
  // passed through (waiting 50 ms at most), so that a line drawn on
  // standard error comes after it on a terminal that shows both.
  void Drain();
  bool SawReport() const { return sawReport_.load(); }
  // True when forwarding to the real standard output failed (a full disk,
  // a closed pipe).
  bool ForwardFailed() const { return forwardFailed_.load(); }

 private:
  void Forward(int from);

  int savedStdout_ = -1;
  int pipeOut_ = -1;              // the pipe's read end, for what is still in it
  std::atomic<int> inFlight_{0};  // bytes read from the pipe, not yet written on
  std::thread forwarder_;
  std::atomic<bool> sawReport_{false};
  std::atomic<bool> forwardFailed_{false};
};

}  // namespace ksound_tools
