// The virtual clock that timeGetTime follows while the manual output is
// selected: it moves only by the frames that KSoundPortableAdvance mixes.
#pragma once

#include <cstdint>

namespace ksound_portable {

// Moves the virtual clock by frames at rate frames per second, keeping the
// fraction of a millisecond for the next move.
void AdvanceVirtualClock(uint64_t frames, uint32_t rate);
void ResetVirtualClock();
// Whole virtual milliseconds so far (timeGetTime in the manual output, unwrapped).
uint64_t VirtualMilliseconds();
// Frames at rate to mix before the virtual clock reaches millisecond (0 when
// it has).
uint64_t FramesUntilVirtualMillisecond(uint64_t millisecond, uint32_t rate);

}  // namespace ksound_portable
