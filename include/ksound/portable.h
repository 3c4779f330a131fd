// Hooks of the portable build (not present in the Windows DLL).
//
// The portable build mixes in software; the environment variable
// KSOUND_OUTPUT, read when the sound device is made (ISound::Init), chooses
// where the mix goes: unset or "device", the sound card through SDL2 (or
// "null" when none opens); "null", mixed in real time and discarded;
// "wav:PATH", a 16-bit PCM WAV file; "manual" or "manual:PATH", virtual time
// moved only by KSoundPortableAdvance; "pull", virtual time moved by
// KSoundPortablePull, which hands back the mix (on WebAssembly, where the
// page is the sound card, unset and "device" mean "pull"); "none", no sound
// driver (Init fails).
// Any other value (also "wav:" with no path) says so on standard error and
// gives no driver, as "none" does; a PATH that cannot be written says so
// there too, and Init fails with "DirectSoundCreate8 failed 0x80004005".
// Call the hooks from the game's thread.
#pragma once

#include "ksound/com.h"

#if !defined(_WIN32)
extern "C" {
// What IsIconic reports for window from now on (default: not minimised):
// the game's stand-in for minimising its window, which mutes music and new
// effects at the next ISound::FrameUpdate.
KSOUND_EXPORT void KSoundPortableSetWindowMinimised(void* window, int minimised);
// With KSOUND_OUTPUT=manual[:PATH]: mixes frames frames of the primary
// format, moves every play cursor, signals the notifications passed and
// advances timeGetTime by the same span; returns once the threads woken are
// waiting again (bounded). Does nothing with the other outputs.
KSOUND_EXPORT void KSoundPortableAdvance(unsigned frames);
// With KSOUND_OUTPUT=pull: advances as KSoundPortableAdvance(count) does and
// writes the count frames mixed to frames, as interleaved signed 16-bit
// stereo (2 * count samples) at KSoundPortablePullRate() frames per second.
// Returns count, or 0 with nothing written when no pull output is playing
// (before ISound::Init, or with another output). It waits for the library's
// threads as KSoundPortableAdvance does: on a web page, call it from a
// worker (the game's thread), not from the page's main thread.
KSOUND_EXPORT unsigned KSoundPortablePull(int16_t* frames, unsigned count);
// The frames per second of KSoundPortablePull's frames; 0 while no pull
// output is open.
KSOUND_EXPORT unsigned KSoundPortablePullRate(void);
}
#endif
