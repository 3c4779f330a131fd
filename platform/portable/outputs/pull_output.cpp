// The pull output: virtual time, as with the manual output, whose mixed
// frames go back to the host that advances it rather than to a file. A web
// page's audio callback is the host it is made for: it asks for as many
// frames as it is about to play.
#include <cstring>

#include "ksound/portable.h"
#include "platform/portable/outputs/manual_output.h"

extern "C" KSOUND_EXPORT unsigned KSoundPortablePull(int16_t* frames, unsigned count) {
  if (frames == nullptr) count = 0;
  ksound_portable::PulledFrames pulled{frames, 0};
  ksound_portable::AdvanceManualOutputs(count, &pulled);
  // Stopped partway (the buffers of a device being released): the rest is
  // silence, so that the caller never plays what its buffer held before.
  if (pulled.frames > 0 && pulled.frames < count)
    std::memset(frames + size_t{pulled.frames} * ksound_portable::kMixChannels, 0,
                (count - pulled.frames) * ksound_portable::kMixChannels * sizeof(int16_t));
  return pulled.frames > 0 ? count : 0;
}

extern "C" KSOUND_EXPORT unsigned KSoundPortablePullRate(void) {
  return ksound_portable::NewestPullRate();
}
