// The library's volumes: music, master and fade volumes run from 0 (silent)
// to kFullVolume, and reach the players as attenuations in hundredths of a
// decibel, 0 (full) to -10000 (silent).
#pragma once

#include <cstdint>

namespace ksound {

constexpr int32_t kFullVolume = 10000;

// volume limited to 0..kFullVolume.
constexpr int32_t LimitVolume(int32_t volume) {
  return volume < 0 ? 0 : volume > kFullVolume ? kFullVolume : volume;
}

// The attenuation of a volume: volume - 10000 limited to -10000..0. Taken in
// 64 bits, so that no volume wraps on the way.
constexpr int32_t AttenuationOf(int64_t volume) {
  const int64_t attenuation = volume - kFullVolume;
  return attenuation < -10000 ? -10000 : attenuation > 0 ? 0 : static_cast<int32_t>(attenuation);
}

}  // namespace ksound
