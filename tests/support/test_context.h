// The current context of a test without a sound system: the test's file
// system and a device created on the output KSOUND_OUTPUT names, made current
// for effects, readers and players as a sound system makes its own after Init.
#pragma once

#include "core/current.h"
#include "ksound/host_file.h"
#include "platform/platform.h"
#include "shell/sound_device.h"

namespace ksound {

class TestContext {
 public:
  // The device gets the primary buffer a sound system's Init gives it
  // (22050 Hz, 16-bit stereo); with KSOUND_OUTPUT=none there is none.
  TestContext(HostFileSystem* files, HWND window);
  // No longer current; the device is released.
  ~TestContext();
  TestContext(const TestContext&) = delete;
  TestContext& operator=(const TestContext&) = delete;

  // What creating the device returned: 1, or 0 when there is none.
  int DeviceCreated() const { return created; }
  IDirectSound* DirectSound() const { return context.directSound; }

 private:
  SoundDevice device;
  SoundContext context;
  int created = 0;
};

}  // namespace ksound
