#include "music_show.h"

#include "core/utf16.h"

namespace ksound_play {
namespace {

// Music-less runs still give effects room, half a second apart.
constexpr double kEffectSpacingWithoutMusic = 0.5;
// How long after its last sample the player may take to stop a track: it
// looks at the play cursor in whole milliseconds.
constexpr double kStopAllowance = 0.005;

}  // namespace

std::vector<double> SpreadEffects(size_t count, double start, double seconds) {
  std::vector<double> times;
  const double gap =
      seconds > 0 ? seconds / static_cast<double>(count + 1) : kEffectSpacingWithoutMusic;
  for (size_t i = 0; i < count; ++i) times.push_back(start + gap * static_cast<double>(i + 1));
  return times;
}

MusicShow::MusicShow(const MusicShowSettings& settings)
    : music(ksound::Utf8ToUtf16(settings.music)), loop(settings.loop), volume(settings.volume) {
  // The music is heard from Play for its own length, and the player stops
  // it there (within a few milliseconds).
  musicEnd = settings.length.Seconds() + kStopAllowance;
  const std::vector<double> times =
      SpreadEffects(settings.effects.size(), 0, settings.length.Seconds());
  for (size_t i = 0; i < times.size(); ++i)
    effects.push_back(TimedEffect{times[i], ksound::Utf8ToUtf16(settings.effects[i]), false});
}

void MusicShow::Start(SoundSession& session) {
  session.Sound()->SetMusicVolume(volume);
  session.Sound()->PlayMusic(music.c_str(), loop ? 1 : 0);
}

void MusicShow::BeforeFrame(SoundSession& session, double seconds) {
  for (TimedEffect& effect : effects) {
    if (effect.played || effect.time > seconds) continue;
    session.Sound()->PlaySound(effect.path.c_str(), 0, 0, 0);
    effect.played = true;
  }
}

bool MusicShow::Over(SoundSession& session, double seconds) {
  if (loop || seconds < musicEnd) return false;
  for (const TimedEffect& effect : effects)
    if (!effect.played || session.Sound()->IsSoundPlaying(effect.path.c_str()) != 0) return false;
  return true;
}

}  // namespace ksound_play
