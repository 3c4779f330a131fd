#include <new>

#include "core/current.h"
#include "ksound/sound.h"
#include "shell/sound_shell.h"

extern "C" KSOUND_EXPORT ISound* CreateSound() {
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
