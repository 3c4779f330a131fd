// The clocks of the portable kernel: the real one, and the virtual one that
// moves only by the frames that KSoundPortableAdvance mixes. Which of them
// timeGetTime and the timed waits of library threads follow is set by whoever
// chooses the output; the kernel itself knows nothing of outputs.
#pragma once

#include <cstdint>

namespace ksound_portable {

enum class ClockMode { kReal, kVirtual };

// Real until set. The manual output runs on the virtual clock, every other
// output on the real one.
void SetClockMode(ClockMode mode);
ClockMode CurrentClockMode();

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
