// The one header through which library code reaches the platform. Library
// code is written against the Win32 and DirectSound names and never asks which
// platform it is on: on Windows they come from the system headers, elsewhere
// from our own portable implementation.
#pragma once

#if defined(_WIN32)
#include <windows.h>
#include <mmsystem.h>
#include <mmreg.h>
#include <dsound.h>
#include <process.h>
#include <stdlib.h>
// The runtime's pseudo-random generator, under the name both builds share.
inline int RuntimeRand() { return rand(); }
inline void RuntimeSeedRand(unsigned seed) { srand(seed); }
#else
#include "platform/portable/win32_types.h"
#include "platform/portable/dsound.h"
#include "platform/portable/kernel.h"
#include "platform/portable/runtime.h"
#endif
