// DirectSound attenuation (hundredths of a decibel) as fixed-point gains.
#pragma once

#include <cstdint>

#include "platform/portable/win32_types.h"

namespace ksound_portable {

constexpr int kGainShift = 15;
constexpr int32_t kUnityGain = 1 << kGainShift;

// 10^(attenuation/2000) in Q15; exactly 0 at -10000 and below.
int32_t GainFromAttenuation(LONG hundredthsOfDecibel);

struct ChannelGains {
  int32_t left;
  int32_t right;
  int32_t mono;  // for a mono output, where pan has no meaning
};

// The far channel of a pan is attenuated by |pan| hundredths of a decibel on
// top of the volume.
ChannelGains GainsFor(LONG volume, LONG pan);

}  // namespace ksound_portable
