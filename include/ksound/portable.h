// Hooks of the portable build (not present in the Windows DLL).
#pragma once

#include "ksound/com.h"

#if !defined(_WIN32)
extern "C" {
// What IsIconic reports for window from now on (default: not minimised).
KSOUND_EXPORT void KSoundPortableSetWindowMinimised(void* window, int minimised);
// With KSOUND_OUTPUT=manual[:PATH]: mixes frames frames of the primary
// format, moves every play cursor, signals the notifications passed and
// advances timeGetTime by the same span; returns once the threads woken are
// waiting again (bounded). Does nothing with the other outputs.
KSOUND_EXPORT void KSoundPortableAdvance(unsigned frames);
}
#endif
