#include "effect_voices.h"

#include <limits>
#include <utility>

namespace ksound_play {
namespace {

// A voice that falls silent within this of a play counts as free: the
// play and the end of the voice's last mix fall on one frame.
constexpr double kSameMoment = 1e-6;

}  // namespace

EffectVoices::EffectVoices(std::function<double(const KSoundPathChar*)> lengths)
    : lengthOf(std::move(lengths)) {}

EffectVoices::Voices& EffectVoices::Of(const KSoundPathChar* path) {
  const std::u16string key = path != nullptr ? path : u"";
  auto found = voices.find(key);
  if (found == voices.end()) {
    Voices silent;
    silent.fill(-std::numeric_limits<double>::infinity());
    found = voices.emplace(key, silent).first;
    lengths[key] = lengthOf(path);
  }
  return found->second;
}

bool EffectVoices::Play(const KSoundPathChar* path, double now, bool loop) {
  Voices& sound = Of(path);
  const double length = lengths[path != nullptr ? path : u""];
  for (double& silentFrom : sound) {
    if (silentFrom > now + kSameMoment) continue;
    silentFrom = loop ? std::numeric_limits<double>::infinity() : now + length;
    return true;
  }
  return false;
}

void EffectVoices::Stop(const KSoundPathChar* path, double now) {
  for (double& silentFrom : Of(path))
    if (silentFrom > now + kSameMoment) {
      silentFrom = now;
      return;
    }
}

void EffectVoices::StopAll(double now) {
  for (auto& sound : voices)
    for (double& silentFrom : sound.second)
      if (silentFrom > now) silentFrom = now;
}

}  // namespace ksound_play
