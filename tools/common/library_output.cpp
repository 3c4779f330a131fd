/*
 * Redirects standard output at the descriptor level to find the library's reports in what is
 * printed. StdoutCapture holds the text in a temporary file until Take returns it;
 * LibraryReportWatch sends it through a pipe to a thread that passes it on to the real output and
 * searches it on the way. Both change the one descriptor of the whole process, so nested objects
 * must be undone in reverse order.
 */
#include "library_output.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace ksound_tools {
namespace {

// How the library's lines begin. "Mp3Music bad sync in mp3 file" has no line
// end, so the markers are looked for anywhere, not only at line starts.
const char* const kReportMarkers[] = {"[Sound]\t", "[Music] ", "Mp3Music bad sync",
                                      "DirectSoundCreate8 failed", "SetCooperativeLevel failed"};
// Longest marker, less one: what must be kept between two reads.
constexpr size_t kMarkerOverlap = 25;
// Tested before each read, so the last read can carry the text a little past it.
constexpr size_t kLargestCapture = 64 * 1024;

bool WriteAll(int descriptor, const char* bytes, size_t size) {
  while (size > 0) {
    // write may take only part of the bytes, so the loop goes on from where it stopped.
    const ssize_t written = ::write(descriptor, bytes, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

}  // namespace

bool HoldsLibraryReport(const std::string& text) {
  for (const char* marker : kReportMarkers)
    if (text.find(marker) != std::string::npos) return true;
  return false;
}

StdoutCapture::StdoutCapture() {
  std::fflush(stdout);
  std::FILE* file = std::tmpfile();
  if (file == nullptr) return;
  // The temporary file has no lasting name; this duplicate keeps it alive after fclose.
  capture_ = ::dup(fileno(file));
  std::fclose(file);
  savedStdout_ = ::dup(STDOUT_FILENO);
  if (capture_ < 0 || savedStdout_ < 0 || ::dup2(capture_, STDOUT_FILENO) < 0) {
    if (capture_ >= 0) ::close(capture_);
    if (savedStdout_ >= 0) ::close(savedStdout_);
    capture_ = savedStdout_ = -1;
  }
}

StdoutCapture::~StdoutCapture() { Take(); }

std::string StdoutCapture::Take() {
  std::string text;
  if (capture_ < 0) return text;
  // Flushed before the switch back, or buffered text would miss the capture and reach the real
  // output.
  std::fflush(stdout);
  ::dup2(savedStdout_, STDOUT_FILENO);
  ::close(savedStdout_);
  char buffer[4096];
  // The descriptors share one file position, which the writes left at the end.
  if (::lseek(capture_, 0, SEEK_SET) == 0) {
    ssize_t got;
    while (text.size() < kLargestCapture && (got = ::read(capture_, buffer, sizeof buffer)) > 0)
      text.append(buffer, static_cast<size_t>(got));
  }
  ::close(capture_);
  // Makes a second Take, such as the destructor's, return an empty string.
  capture_ = savedStdout_ = -1;
  return text;
}

LibraryReportWatch::LibraryReportWatch() {
  int ends[2];
  std::fflush(stdout);
  if (::pipe(ends) != 0) return;
  savedStdout_ = ::dup(STDOUT_FILENO);
  if (savedStdout_ < 0 || ::dup2(ends[1], STDOUT_FILENO) < 0) {
    ::close(ends[0]);
    ::close(ends[1]);
    if (savedStdout_ >= 0) ::close(savedStdout_);
    savedStdout_ = -1;
    return;
  }
  ::close(ends[1]);
  pipeOut_ = ends[0];
  // Started last, because the thread uses savedStdout_ and pipeOut_.
  forwarder_ = std::thread([this] { Forward(pipeOut_); });
}

LibraryReportWatch::~LibraryReportWatch() { Finish(); }

void LibraryReportWatch::Finish() {
  if (savedStdout_ < 0) return;
  std::fflush(stdout);
  // The pipe's last writer goes: the forwarder reads to the end and stops.
  ::dup2(savedStdout_, STDOUT_FILENO);
  if (forwarder_.joinable()) forwarder_.join();
  // Closed here, after the join, not by the forwarder: Drain reads it.
  ::close(pipeOut_);
  pipeOut_ = -1;
  ::close(savedStdout_);
  savedStdout_ = -1;
}

void LibraryReportWatch::Drain() {
  if (savedStdout_ < 0) return;
  std::fflush(stdout);
  // Gives up after 500 pauses of 100 microseconds, about 50 ms, so a stalled output cannot hold
  // the caller forever.
  for (int waits = 0; waits < 500; ++waits) {
    int pending = 0;
    if (::ioctl(pipeOut_, FIONREAD, &pending) != 0) return;
    if (pending == 0 && inFlight_.load() == 0) return;
    ::usleep(100);
  }
}

void LibraryReportWatch::Forward(int from) {
  std::string tail;
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(from, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    inFlight_.fetch_add(static_cast<int>(got));
    // Reading goes on after a failed write, since a full pipe would block whoever prints.
    if (!WriteAll(savedStdout_, buffer, static_cast<size_t>(got))) forwardFailed_.store(true);
    inFlight_.fetch_sub(static_cast<int>(got));
    tail.append(buffer, static_cast<size_t>(got));
    if (HoldsLibraryReport(tail)) sawReport_.store(true);
    // Keeps the end for a marker split between reads: "[Mus" and then "ic] " are found together
    // next time.
    if (tail.size() > kMarkerOverlap) tail.erase(0, tail.size() - kMarkerOverlap);
  }
}

}  // namespace ksound_tools
