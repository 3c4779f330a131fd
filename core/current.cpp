#include "core/current.h"

namespace ksound {

namespace {

// Set and read under the call lock (core/call_lock.h), as every call that
// reaches them holds it.
const SoundContext* g_filesContext = nullptr;
const SoundContext* g_deviceContext = nullptr;

}  // namespace

void MakeContextCurrent(const SoundContext* context) {
  g_filesContext = context;
  g_deviceContext = context;
}

void MakeDeviceCurrent(const SoundContext* context) { g_deviceContext = context; }

void ForgetContext(const SoundContext* context) {
  if (g_filesContext == context) g_filesContext = nullptr;
  if (g_deviceContext == context) g_deviceContext = nullptr;
}

HostFileSystem* CurrentHostFileSystem() {
  return g_filesContext != nullptr ? g_filesContext->hostFileSystem : nullptr;
}

IDirectSound* CurrentDirectSound() {
  return g_deviceContext != nullptr ? g_deviceContext->directSound : nullptr;
}

}  // namespace ksound
