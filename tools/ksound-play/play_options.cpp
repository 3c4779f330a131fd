#include "play_options.h"

#include <cerrno>
#include <cstdlib>

namespace ksound_play {
namespace {

bool ParseVolume(const std::string& text, int& volume) {
  if (text.empty()) return false;
  errno = 0;
  char* end = nullptr;
  const long value = std::strtol(text.c_str(), &end, 10);
  if (errno != 0 || *end != 0 || value < 0 || value > 10000) return false;
  volume = static_cast<int>(value);
  return true;
}

}  // namespace

const char* PlayUsage() {
  return "usage: ksound-play [--loop] [--volume V] [--out FILE.wav] MUSIC.mp3 [EFFECT.wav ...]\n"
         "       ksound-play [--out FILE.wav] --scene FILE\n"
         "       (either form also takes --plot PICTURE.svg)\n"
         "\n"
         "Plays MUSIC.mp3 with the effects spaced over it, or a scene that drives the\n"
         "background-music controller, through the sound library as a game does.\n"
         "\n"
         "  --loop          repeat the music until Ctrl-C\n"
         "  --volume V      music volume, 0 (silent) to 10000 (full; the default)\n"
         "  --out FILE.wav  render to FILE.wav faster than real time instead of playing\n"
         "  --scene FILE    play the scene in FILE (tracks, zones, a listener path)\n"
         "  --plot PICTURE.svg\n"
         "                  render as --out does (without it, into a scratch file) and\n"
         "                  draw the run: the zones and the listener's walk, the\n"
         "                  controller's state and volumes, and the level heard\n"
         "  --help          show this text\n"
         "\n"
         "KSOUND_OUTPUT chooses where sound goes when playing: device (the default),\n"
         "null, wav:PATH, manual[:PATH].\n";
}

bool ParsePlayOptions(int argc, const char* const* argv, PlayOptions& options, std::string& error) {
  options = PlayOptions();
  std::vector<std::string> files;
  bool volumeGiven = false;
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    const bool takesValue = argument == "--volume" || argument == "--out" || argument == "--scene" ||
                           argument == "--plot";
    if (optionsEnded || argument.empty() || argument[0] != '-' || argument == "-") {
      files.push_back(argument);
    } else if (argument == "--") {
      optionsEnded = true;
    } else if (argument == "--help" || argument == "-h") {
      options.help = true;
      return true;
    } else if (argument == "--loop") {
      options.loop = true;
    } else if (takesValue && i + 1 >= argc) {
      error = argument + " needs a value";
      return false;
    } else if (argument == "--volume") {
      volumeGiven = true;
      if (!ParseVolume(argv[++i], options.volume)) {
        error = std::string("--volume takes a whole number from 0 to 10000, not '") + argv[i] + "'";
        return false;
      }
    } else if (argument == "--out") {
      options.out = argv[++i];
      if (options.out.empty()) {
        error = "--out needs a file name";
        return false;
      }
    } else if (argument == "--scene") {
      options.scene = argv[++i];
      if (options.scene.empty()) {
        error = "--scene needs a file name";
        return false;
      }
    } else if (argument == "--plot") {
      options.plot = argv[++i];
      if (options.plot.empty()) {
        error = "--plot needs a file name";
        return false;
      }
    } else {
      error = "unknown option '" + argument + "'";
      return false;
    }
  }

  if (!options.scene.empty()) {
    if (!files.empty()) {
      error = "--scene names its own tracks and effects: no MUSIC.mp3 or EFFECT.wav with it";
      return false;
    }
    if (options.loop || volumeGiven) {
      error = "--loop and --volume do not apply to a scene (it sets its own volume)";
      return false;
    }
    return true;
  }
  if (files.empty()) {
    error = "no MUSIC.mp3 given";
    return false;
  }
  if (options.loop && !options.out.empty()) {
    error = "--loop cannot be rendered with --out: the render would never end";
    return false;
  }
  if (options.loop && !options.plot.empty()) {
    error = "--loop cannot be drawn with --plot: the render would never end";
    return false;
  }
  options.music = files.front();
  options.effects.assign(files.begin() + 1, files.end());
  return true;
}

}  // namespace ksound_play
