// "rendering: 6.5 of 15.0 s" on standard error while a long render runs:
// redrawn in place on a terminal, a line per quarter otherwise.
#pragma once

#include <cstdio>

namespace ksound_play {

class ProgressLine {
 public:
  // Shows nothing unless enabled.
  ProgressLine(bool enabled, double totalSeconds, std::FILE* stream);

  void Update(double seconds);
  // Clears the line on a terminal so that other output starts on a clean one.
  void Interrupt();
  // The final state and a line end.
  void Finish(double seconds);

 private:
  void Draw(double seconds);

  bool enabled_;
  bool terminal_;
  bool showing_ = false;
  double total_;
  double nextDraw_ = 0;
  std::FILE* stream_;
};

}  // namespace ksound_play
