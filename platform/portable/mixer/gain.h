// DirectSound attenuation (hundredths of a decibel) as linear gains.
#pragma once

#include "platform/portable/win32_types.h"

namespace ksound_portable {

// 10^(attenuation/2000); exactly 0 at -10000 and below, exactly 1 at 0.
float GainFromAttenuation(LONG hundredthsOfDecibel);

struct ChannelGains {
  float left;
  float right;
};

// The far channel of a pan is attenuated by |pan| hundredths of a decibel on
// top of the volume.
ChannelGains GainsFor(LONG volume, LONG pan);

}  // namespace ksound_portable
