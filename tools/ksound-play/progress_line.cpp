/*
 * Formats a one-line status and redraws it in place on the given stream. Update returns early
 * unless Due allows a draw, and each draw sets showing and the next due time. Interrupt and Finish
 * act only while a line is showing, so calling either again does nothing.
 */
#include "progress_line.h"

#include <utility>

namespace ksound_play {
namespace {

// A terminal line redrawn four times a second is smooth enough to read.
constexpr double kRedrawSeconds = 0.25;

// The width of four counts the decimal point, so 6.5 gives "0:06.5" and 75.5 gives "1:15.5".
std::string Clock(double seconds) {
  char text[32];
  const int minutes = static_cast<int>(seconds / 60);
  std::snprintf(text, sizeof text, "%d:%04.1f", minutes, seconds - minutes * 60.0);
  return text;
}

}  // namespace

ProgressLine::ProgressLine(bool onTerminal, bool renderingRun, double totalSeconds,
                           std::FILE* terminal, std::function<void()> beforeEachDraw)
    : enabled(onTerminal),
      rendering(renderingRun),
      total(totalSeconds),
      stream(terminal),
      beforeDraw(std::move(beforeEachDraw)) {}

void ProgressLine::Update(double seconds, const std::string& status) {
  if (!Due(seconds)) return;
  std::string line;
  char text[64];
  if (rendering) {
    std::snprintf(text, sizeof text, "rendering: %.1f of %.1f s", seconds, total);
    line = text;
  } else {
    line = "playing: " + Clock(seconds) + (total > 0 ? " of " + Clock(total) : " (looping)");
  }
  if (!status.empty()) line += " | " + status;
  if (beforeDraw) beforeDraw();
  // \033[K clears what a longer line before left.
  std::fprintf(stream, "\r%s\033[K", line.c_str());
  std::fflush(stream);
  showing = true;
  nextDraw = seconds + kRedrawSeconds;
}

void ProgressLine::Interrupt() {
  if (!showing) return;
  std::fprintf(stream, "\r\033[K");
  std::fflush(stream);
  showing = false;
  // Lets the next Update redraw at once instead of waiting out the quarter second.
  nextDraw = 0;
}

void ProgressLine::Finish() {
  if (!showing) return;
  std::fprintf(stream, "\n");
  std::fflush(stream);
  showing = false;
}

}  // namespace ksound_play
