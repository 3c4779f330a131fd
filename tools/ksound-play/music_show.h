// ksound-play MUSIC.mp3 [EFFECT.wav ...]: the music through PlayMusic, the
// effects spaced evenly over it.
#pragma once

#include <string>
#include <vector>

#include "mp3_file.h"
#include "show.h"

namespace ksound_play {

struct MusicShowSettings {
  std::string music;                 // UTF-8 path as given
  std::vector<std::string> effects;  // UTF-8 paths as given
  ksound::Mp3StreamLength length;    // of the music file, as the player plays it
  bool loop = false;
  int volume = 10000;
};

class MusicShow final : public Show {
 public:
  explicit MusicShow(const MusicShowSettings& settings);

  void Start(SoundSession& session) override;
  void BeforeFrame(SoundSession& session, double seconds) override;
  bool Over(SoundSession& session, double seconds) override;
  double Length() const override { return loop ? 0 : musicEnd; }

 private:
  struct TimedEffect {
    double time;
    std::u16string path;
    bool played;
  };

  std::u16string music;
  std::vector<TimedEffect> effects;
  bool loop;
  int volume;
  double musicEnd;  // when the player stops the music played once
};

// When the effects play: spread evenly over the heard part of the music,
// from `start` for `seconds`, neither at its very start nor at its end.
std::vector<double> SpreadEffects(size_t count, double start, double seconds);

}  // namespace ksound_play
