/*
 * Creates the device before its pointer goes into the current context, and forgets that context
 * before releasing the device.
 */
#include "support/test_context.h"

namespace ksound {

TestContext::TestContext(HostFileSystem* files, HWND window) {
  created = device.CreateDevice(window);
  context.hostFileSystem = files;
  context.directSound = device.device;
  MakeContextCurrent(&context);
}

TestContext::~TestContext() {
  ForgetContext(&context);
  device.ReleaseDevice();
}

}  // namespace ksound
