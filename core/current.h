// The context through which effects, readers and players reach the game's
// host file system and the device. The library serves one sound system at a
// time: each sound system keeps a SoundContext of its own up to date and
// makes it current, and the code below it reads the current one from here.
#pragma once

#include "ksound/host_file.h"
#include "platform/platform.h"

namespace ksound {

struct SoundContext {
  // The game's file system, given to Init; null before it.
  HostFileSystem* hostFileSystem = nullptr;
  // The device every buffer is created on; null when there is no sound output.
  IDirectSound* directSound = nullptr;
};

// Each creation of a sound system makes its context current, for the host
// file system and the device. The context is read where it is, so what its
// owner changes later (a second Init) is current at once; it must stay alive
// while current (ForgetContext).
void MakeContextCurrent(const SoundContext* context);
// Each construction of a sound system makes its context's device current,
// before the creation makes the whole context current: a construction that
// fails leaves no device current, the host file system as it was.
void MakeDeviceCurrent(const SoundContext* context);
// For the destruction of context's owner: context is no longer current, so
// that a controller outliving the sound system finds neither a file system
// nor a device. A context that is not current stays as it is.
void ForgetContext(const SoundContext* context);

// The game's file system of the current context, or null.
HostFileSystem* CurrentHostFileSystem();
// The device of the current context, or null when there is none.
IDirectSound* CurrentDirectSound();

}  // namespace ksound
