// The one name of the multimedia header that ksound's headers meet: PlaySound,
// a macro for its wide or narrow form (see windows.h beside this file).
#pragma once

#if defined(UNICODE)
#define PlaySound PlaySoundW
#else
#define PlaySound PlaySoundA
#endif
