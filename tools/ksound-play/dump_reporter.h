// Prints the music controller's own reports (Dump) whenever they say
// something new: the state report when the state or the track changes, the
// zone reports when a playlist or its playing entry changes.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "ksound/music_control.h"

namespace ksound_play {

class DumpReporter {
 public:
  // beforeEachPrint runs before each printed group (to clear a progress line).
  DumpReporter(std::FILE* reports, std::function<void()> beforeEachPrint);

  // Makes this reporter the controller's callback.
  void Attach(IMusicControl* music);
  // Asks for both reports and prints what changed, stamped with seconds.
  void Poll(IMusicControl* music, double seconds);
  // The state report of the last Poll ("" before the first).
  const std::string& LastState() const { return state; }

 private:
  static void KSOUND_CALLBACK Receive(int32_t kind, const void* data, void* self);
  void Print(double seconds, const std::string& text);

  std::FILE* out;
  std::function<void()> beforePrint;
  std::string state;               // received by the last Dump(0)
  std::vector<std::string> zones;  // received by the last Dump(1)
  std::string printedStateKey;
  std::vector<std::string> printedZones;
  bool printedOnce = false;
};

// "State -> Playing\nMusicFile -> a.mp3\nVolume -> 10000" without the volume
// line, which moves on every frame of a fade.
std::string StateKey(const std::string& stateReport);
// Lines joined with " | ", without the blanks that end them.
std::string OneLine(const std::string& text);

}  // namespace ksound_play
