/*
 * Combines volume and pan while still in hundredths of a decibel, then turns each side into a
 * linear factor.
 */
#include "platform/portable/mixer/gain.h"

#include <cmath>

namespace ksound_portable {

float GainFromAttenuation(LONG hundredthsOfDecibel) {
  if (hundredthsOfDecibel <= -10000) return 0.0f;
  if (hundredthsOfDecibel >= 0) return 1.0f;
  return static_cast<float>(std::pow(10.0, static_cast<double>(hundredthsOfDecibel) / 2000.0));
}

ChannelGains GainsFor(LONG volume, LONG pan) {
  // Volume -1000 with pan 600 gives left -1600 (about 0.158) and right -1000 (about 0.316).
  const LONG leftAttenuation = volume - (pan > 0 ? pan : 0);
  const LONG rightAttenuation = volume + (pan < 0 ? pan : 0);
  return ChannelGains{GainFromAttenuation(leftAttenuation), GainFromAttenuation(rightAttenuation)};
}

}  // namespace ksound_portable
