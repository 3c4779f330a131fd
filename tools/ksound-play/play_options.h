// The command line of ksound-play.
#pragma once

#include <string>
#include <vector>

namespace ksound_play {

struct PlayOptions {
  bool help = false;
  bool version = false;
  bool loop = false;
  // Music volume as the library defines it: 0..10000, where 10000 is full
  // (0 dB) and each 100 below it is one decibel quieter (5000 is -50 dB).
  int volume = 10000;
  std::string out;    // render to this WAV file instead of playing
  std::string plot;   // draw the run into this SVG file (rendered in virtual time)
  std::string scene;  // drive the music controller from this scene
  std::string music;  // MP3 played with PlayMusic (not with --scene)
  std::vector<std::string> effects;
};

// Fills options from argv[1..]; on a bad command line returns false with a
// one-line reason in error.
bool ParsePlayOptions(int argc, const char* const* argv, PlayOptions& options, std::string& error);

const char* PlayUsage();

}  // namespace ksound_play
