// The DirectSound device on which every buffer of the library is created, and
// the primary buffer whose format sets the mixer's output.
#pragma once

#include "platform/platform.h"

namespace ksound {

// The primary buffer's sampling rate, in which KSoundPortableAdvance counts
// frames whatever the rate of the mix.
constexpr DWORD kPrimaryRate = 22050;

class SoundDevice {
 public:
  SoundDevice() = default;
  SoundDevice(const SoundDevice&) = delete;
  SoundDevice& operator=(const SoundDevice&) = delete;

  // Opens the default device for window with priority cooperation and a
  // 22050 Hz 16-bit stereo primary buffer. Replaces a device held before.
  // Returns 1, or 0 after printing why (nothing for a missing driver).
  int CreateDevice(HWND window);
  // Releases the primary buffer, then the device.
  void ReleaseDevice();

  // Null when there is no sound output: the library-wide test for it.
  IDirectSound* device = nullptr;
  IDirectSoundBuffer* primaryBuffer = nullptr;
};

}  // namespace ksound
