#include <new>

#include "core/call_lock.h"
#include "core/current.h"
#include "ksound/sound.h"
#include "shell/sound_shell.h"

extern "C" KSOUND_EXPORT ISound* CreateSound() {
  // The new sound system takes over the process-wide state while no call of
  // another thread is using it.
  ksound::CallLock lock;
  ksound::KSoundShell* shell = new (std::nothrow) ksound::KSoundShell();
  if (shell == nullptr) return nullptr;
  if (shell->Controller() == nullptr) {
    delete shell;
    return nullptr;
  }
  ksound::MakeContextCurrent(&shell->Context());
  shell->AddRef();
  return shell;
}
