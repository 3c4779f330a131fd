// The virtual clock that timeGetTime follows while the manual output is
// selected: it moves only by the frames that KSoundPortableAdvance mixes.
#pragma once

#include <cstdint>

namespace ksound_portable {

// Moves the virtual clock by frames at rate frames per second, keeping the
// fraction of a millisecond for the next move.
void AdvanceVirtualClock(uint64_t frames, uint32_t rate);
void ResetVirtualClock();

}  // namespace ksound_portable
