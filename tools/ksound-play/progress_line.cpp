/*
 * Keeps one status line up to date in place: Update formats the time reached, returns to the start
 * of the line and overwrites it, then waits until a quarter second of show time has passed.
 * showing_ tells Interrupt and Finish whether a line is there to clear or end, so both do nothing
 * before the first drawing.
 */
#include "progress_line.h"

#include <utility>

namespace ksound_play {
namespace {

// A terminal line redrawn four times a second is smooth enough to read.
constexpr double kRedrawSeconds = 0.25;

std::string Clock(double seconds) {
  char text[32];
  const int minutes = static_cast<int>(seconds / 60);
  // Seconds are padded to four characters, so 6.5 gives 0:06.5 and 75.5 gives 1:15.5.
  std::snprintf(text, sizeof text, "%d:%04.1f", minutes, seconds - minutes * 60.0);
  return text;
}

}  // namespace

ProgressLine::ProgressLine(bool enabled, bool rendering, double totalSeconds, std::FILE* stream,
                           std::function<void()> beforeDraw)
    : enabled_(enabled),
      rendering_(rendering),
      total_(totalSeconds),
      stream_(stream),
      beforeDraw_(std::move(beforeDraw)) {}

void ProgressLine::Update(double seconds, const std::string& status) {
  if (!Due(seconds)) return;
  std::string line;
  char text[64];
  if (rendering_) {
    std::snprintf(text, sizeof text, "rendering: %.1f of %.1f s", seconds, total_);
    line = text;
  } else {
    line = "playing: " + Clock(seconds) + (total_ > 0 ? " of " + Clock(total_) : " (looping)");
  }
  if (!status.empty()) line += " | " + status;
  if (beforeDraw_) beforeDraw_();
  // \033[K clears what a longer line before left.
  std::fprintf(stream_, "\r%s\033[K", line.c_str());
  std::fflush(stream_);
  showing_ = true;
  nextDraw_ = seconds + kRedrawSeconds;
}

void ProgressLine::Interrupt() {
  if (!showing_) return;
  std::fprintf(stream_, "\r\033[K");
  std::fflush(stream_);
  showing_ = false;
  // Makes the next Update draw at once instead of waiting out the quarter second.
  nextDraw_ = 0;
}

void ProgressLine::Finish() {
  if (!showing_) return;
  std::fprintf(stream_, "\n");
  std::fflush(stream_);
  showing_ = false;
}

}  // namespace ksound_play
