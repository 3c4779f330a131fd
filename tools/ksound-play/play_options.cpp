/*
 * Turns the command line into PlayOptions, or into one message saying why it cannot.
 * ParsePlayOptions walks the arguments once, sorting options from file names, and checks
 * combinations only after the walk, since their parts may come in any order. On failure the
 * options may be partly filled, so the caller must look at the returned bool before using them.
 */
#include "play_options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace ksound_play {
namespace {

bool ParseVolume(const std::string& text, int& volume) {
  // With no text, strtol would leave end at the terminator and the result would pass as 0.
  if (text.empty()) return false;
  // strtol sets errno on overflow but does not clear it on success, so an older error would refuse
  // a good number.
  errno = 0;
  char* end = nullptr;
  const long value = std::strtol(text.c_str(), &end, 10);
  // Text without digits leaves end at its first character, so "abc" is refused here just as "50x"
  // is. On failure volume keeps its old value.
  if (errno != 0 || *end != 0 || value < 0 || value > 10000) return false;
  volume = static_cast<int>(value);
  return true;
}

// Decibels from -100 (silent) to 0 (full), decimals allowed, to the
// library's volume: 100 per decibel below 10000.
bool ParseDecibels(const std::string& text, int& volume) {
  if (text.empty()) return false;
  errno = 0;
  char* end = nullptr;
  const double decibels = std::strtod(text.c_str(), &end);
  // The range is tested as a negated "inside" because strtod accepts "nan", which fails every
  // comparison and would slip through a test for "outside".
  if (errno != 0 || *end != 0 || !(decibels >= -100.0 && decibels <= 0.0)) return false;
  // -6.5 gives 10000 - 650 = 9350. It rounds because many decimals have no exact double, and a
  // plain cast could cut a result just under a whole number to the one below.
  volume = static_cast<int>(std::lround(10000.0 + decibels * 100.0));
  return true;
}

}  // namespace

// The ranges and the default stated here are plain text, not taken from the parsers, so a limit
// changed in ParseVolume or ParseDecibels has to be changed here too.
const char* PlayUsage() {
  return "usage: ksound-play [--loop] [--volume V] [--out FILE.wav] MUSIC.mp3 [EFFECT.wav ...]\n"
         "       ksound-play [--out FILE.wav] --scene FILE\n"
         "       (either form also takes --plot PICTURE.svg)\n"
         "\n"
         "Plays MUSIC.mp3 with the effects spaced over it, or a scene that drives the\n"
         "background-music controller, through the sound library as a game does.\n"
         "\n"
         "  --loop          repeat the music until Ctrl-C\n"
         "  --volume V      music volume as the library takes it, 0 to 10000: 10000 is\n"
         "                  full (0 dB, the default) and every 100 below is 1 dB\n"
         "                  quieter, so 9400 is -6 dB, 5000 is -50 dB and 0 silent\n"
         "  --volume-db DB  the same in decibels, -100 (silent) to 0 (full)\n"
         "  --out FILE.wav  render to FILE.wav faster than real time instead of playing\n"
         "                  (- for standard output, not a terminal)\n"
         "  --scene FILE    play the scene in FILE (tracks, zones, a listener path);\n"
         "                  - reads it from standard input, its files then named from\n"
         "                  the working directory\n"
         "  --plot PICTURE.svg\n"
         "                  render as --out does (without it, into a scratch file) and\n"
         "                  draw the run: the zones and the listener's walk, the\n"
         "                  controller's state and volumes, and the level heard\n"
         "                  (- for standard output, not a terminal)\n"
         "  --help          show this text\n"
         "  --version       show the version\n"
         "\n"
         "Every file is checked first by the library's own rules (ksound-asset check\n"
         "tells more, ksound-asset fix mends what it can). MUSIC.mp3 and EFFECT.wav\n"
         "are files: the library reads them by name, never from standard input.\n"
         "With --out - or --plot -, what ksound-play says goes to standard error.\n"
         "KSOUND_OUTPUT chooses where sound goes when playing: device (the default),\n"
         "null, wav:PATH, manual[:PATH], each at the rate named after @ if one is\n"
         "(manual@44100:out.wav).\n"
         "\n"
         "Exit codes: 0 played, 1 bad command line, 2 a file unreadable or refused by\n"
         "the library, 3 --out not writable, 4 no sound output or a library failure\n"
         "while playing, 130/143 stopped by SIGINT/SIGTERM (--out is then complete).\n";
}

bool ParsePlayOptions(int argc, const char* const* argv, PlayOptions& options, std::string& error) {
  // Clears whatever the caller's object held; error, by contrast, is written only on failure.
  options = PlayOptions();
  std::vector<std::string> files;
  bool volumeGiven = false;
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    // These options share one check for a missing value, which stands ahead of the branches that
    // read argv[++i] and so keeps them within argc. The next argument is taken whatever it looks
    // like: "--out --loop" names a file "--loop".
    const bool takesValue = argument == "--volume" || argument == "--volume-db" ||
                            argument == "--out" || argument == "--scene" || argument == "--plot";
    // A lone "-" counts as a file name here and is refused after the walk with its own message.
    // After "--", names that start with a dash land here too.
    if (optionsEnded || argument.empty() || argument[0] != '-' || argument == "-") {
      files.push_back(argument);
    } else if (argument == "--") {
      optionsEnded = true;
    } else if (argument == "--help" || argument == "-h") {
      // Later arguments are not looked at, but earlier ones already were: "--bogus --help" still
      // fails on the unknown option.
      options.help = true;
      return true;
    } else if (argument == "--version") {
      options.version = true;
      return true;
    } else if (argument == "--loop") {
      options.loop = true;
    } else if (takesValue && i + 1 >= argc) {
      error = argument + " needs a value";
      return false;
    } else if (argument == "--volume" || argument == "--volume-db") {
      if (volumeGiven) {
        error = "give the volume once, with --volume or --volume-db";
        return false;
      }
      // Kept apart from options.volume, since a volume given explicitly may equal the default and
      // the scene check below must still notice it.
      volumeGiven = true;
      if (argument == "--volume-db") {
        if (!ParseDecibels(argv[++i], options.volume)) {
          error = std::string("--volume-db takes decibels from -100 to 0, not '") + argv[i] + "'";
          return false;
        }
        // Falling through to ParseVolume would consume one more argument.
        continue;
      }
      if (!ParseVolume(argv[++i], options.volume)) {
        error = std::string("--volume takes a whole number from 0 to 10000, not '") + argv[i] + "'";
        return false;
      }
    } else if (argument == "--out") {
      options.out = argv[++i];
      // An empty name means "not given" in the checks below and in Play, so accepting one would
      // silently drop the option.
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

  // The library opens music and effects itself, by name, through the
  // game's file system: standard input cannot be one.
  for (const std::string& file : files)
    if (file == "-") {
      error =
          "'-': the sound library reads music and effects from files, by name; standard input "
          "cannot be one (save it to a file first)";
      return false;
    }
  // A scene is settled entirely in this block, before a music file is demanded; --out and --plot
  // remain allowed with it, while music and effects stay unset.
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
  // MusicShow::Over never returns true for looped music, so only a stop signal would end the
  // render.
  if (options.loop && !options.out.empty()) {
    error = "--loop cannot be rendered with --out: the render would never end";
    return false;
  }
  if (options.loop && !options.plot.empty()) {
    error = "--loop cannot be drawn with --plot: the render would never end";
    return false;
  }
  options.music = files.front();
  // The first name is the music and the rest are effects in the order given: "a.mp3 b.wav c.wav"
  // leaves b.wav and c.wav. With music alone the range is empty.
  options.effects.assign(files.begin() + 1, files.end());
  return true;
}

}  // namespace ksound_play
