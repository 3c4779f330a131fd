// The status line on standard error, only when it is a terminal (nothing of
// it in pipes or logs): "rendering: 6.5 of 15.0 s" while --out renders,
// "playing: 0:06.5 of 0:15.0" in real time, followed by what the show says
// of itself (a scene: the controller's state and track), redrawn in place.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

namespace ksound_play {

class ProgressLine {
 public:
  // Shows nothing unless onTerminal. totalSeconds 0: the show repeats.
  // beforeEachDraw runs before each drawing (to let other output go first).
  ProgressLine(bool onTerminal, bool renderingRun, double totalSeconds, std::FILE* terminal,
               std::function<void()> beforeEachDraw = nullptr);

  // status: one more clause for the line, "" for none.
  void Update(double seconds, const std::string& status);
  // True when Update(seconds) would draw: the status is only worked out then.
  bool Due(double seconds) const { return enabled && seconds >= nextDraw; }
  // Clears the line so that other output starts on a clean one.
  void Interrupt();
  // Leaves the last state on its line and ends it.
  void Finish();

 private:
  bool enabled;
  bool rendering;
  bool showing = false;
  double total;
  double nextDraw = 0;
  std::FILE* stream;
  std::function<void()> beforeDraw;
};

}  // namespace ksound_play
