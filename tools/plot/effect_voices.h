// Whether a PlaySound is heard, worked out as the library plays effects:
// each sound has eight voices, a play takes the lowest one that is not
// playing and is not heard when all eight are (the library says nothing
// then), a voice plays for its sound's length (for ever when looping), and
// StopSound stops the first voice that plays. The plot marks such a play
// as not heard.
#pragma once

#include <array>
#include <functional>
#include <map>
#include <string>

#include "ksound/host_file.h"

namespace ksound_play {

class EffectVoices {
 public:
  // lengthOf: how long path plays, in seconds (0 when it does not load).
  explicit EffectVoices(std::function<double(const KSoundPathChar* path)> lengthOf);

  // A play of path at time now; false when it found no free voice.
  bool Play(const KSoundPathChar* path, double now, bool loop);
  // StopSound and StopAllSounds.
  void Stop(const KSoundPathChar* path, double now);
  void StopAll(double now);

 private:
  static constexpr int kVoices = 8;
  using Voices = std::array<double, kVoices>;  // when each falls silent

  Voices& Of(const KSoundPathChar* path);

  std::function<double(const KSoundPathChar*)> lengthOf;
  std::map<std::u16string, Voices> voices;
  std::map<std::u16string, double> lengths;
};

}  // namespace ksound_play
