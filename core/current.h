// The process-wide pointers through which effects, readers and players reach
// the host file system and the device: the library serves one sound system at
// a time, the one most recently created.
#pragma once

#include "ksound/host_file.h"
#include "platform/platform.h"

namespace ksound {

class KSoundShell;
class SoundDevice;

// Set by each construction of a sound system; cleared by its destruction when
// it still names the object destroyed, so that a controller outliving the
// sound system finds neither a file system nor a device. All four are defined
// in shell/, the one layer that knows the sound system's type.
extern KSoundShell* currentSoundSystem;
extern SoundDevice* currentDevice;

// The game's file system of the current sound system, or null before Init.
HostFileSystem* CurrentHostFileSystem();
// The device of the current sound system, or null when there is none.
IDirectSound* CurrentDirectSound();

}  // namespace ksound
