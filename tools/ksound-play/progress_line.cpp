#include "progress_line.h"

#include <unistd.h>

namespace ksound_play {

ProgressLine::ProgressLine(bool enabled, double totalSeconds, std::FILE* stream)
    : enabled_(enabled),
      terminal_(enabled && isatty(fileno(stream)) != 0),
      total_(totalSeconds),
      stream_(stream) {}

void ProgressLine::Draw(double seconds) {
  if (terminal_) {
    std::fprintf(stream_, "\rrendering: %.1f of %.1f s", seconds, total_);
    showing_ = true;
  } else {
    std::fprintf(stream_, "rendering: %.1f of %.1f s\n", seconds, total_);
  }
  std::fflush(stream_);
}

void ProgressLine::Update(double seconds) {
  if (!enabled_ || seconds < nextDraw_) return;
  Draw(seconds);
  nextDraw_ = seconds + (terminal_ ? 0.25 : total_ / 4);
}

void ProgressLine::Interrupt() {
  if (!showing_) return;
  std::fprintf(stream_, "\r\033[K");
  std::fflush(stream_);
  showing_ = false;
  nextDraw_ = 0;
}

void ProgressLine::Finish(double seconds) {
  if (!enabled_) return;
  Draw(seconds);
  if (terminal_) std::fprintf(stream_, "\n");
  showing_ = false;
}

}  // namespace ksound_play
