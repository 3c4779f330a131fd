// Compiled once for each way a game may order its includes: a call of
// ISound::PlaySound must compile whether <windows.h>, with its PlaySound
// macro, comes before or after the library's header, and the Windows
// function of that name must stay callable beside it.
#if defined(KSOUND_ORDER_WINDOWS_FIRST)
#include <windows.h>

#include "ksound/sound.h"
#elif defined(KSOUND_ORDER_SOUND_FIRST)
#include "ksound/sound.h"

#include <windows.h>
#elif defined(KSOUND_ORDER_LEAN_THEN_MMSYSTEM)
// windows.h without mmsystem.h, which the game includes after the library.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "ksound/sound.h"

#include <mmsystem.h>
#else
#error "define one KSOUND_ORDER_..."
#endif

void PlayThroughTheInterface(ISound* sound) {
  sound->PlaySound(reinterpret_cast<const KSoundPathChar*>(L"door.wav"), -5000, -600, 0);
}

BOOL PlayThroughWindows() { return PlaySound(TEXT("door.wav"), nullptr, SND_FILENAME | SND_ASYNC); }
