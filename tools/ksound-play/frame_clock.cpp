/*
 * Ends game frames by sleeping until their time has come or by advancing the library's virtual
 * time, as KSOUND_OUTPUT decides.
 */
#include "frame_clock.h"

#include <cstdlib>
#include <cstring>
#include <thread>

#include "ksound/portable.h"

namespace ksound_play {

void RealTimeClock::EndFrame(uint64_t frame) {
  // Counted from the clock's start, not from the last frame, so one late frame does not delay
  // those after it.
  const auto end = start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                               std::chrono::duration<double>(FrameSeconds(frame + 1)));
  std::this_thread::sleep_until(end);
}

void VirtualClock::EndFrame(uint64_t frame) { KSoundPortableAdvance(AdvanceFramesOfFrame(frame)); }

uint32_t AdvanceFramesOfFrame(uint64_t frame) {
  // Both ends are rounded down from totals since frame 0, so each span starts where the last one
  // ended and rounding errors never add up.
  const uint64_t start = frame * kAdvanceRate / kFramesPerSecond;
  const uint64_t end = (frame + 1) * kAdvanceRate / kFramesPerSecond;
  return static_cast<uint32_t>(end - start);
}

bool OutputIsVirtual() {
  // The kind is what comes before the rate ("@") or the path (":").
  const char* output = std::getenv("KSOUND_OUTPUT");
  return output != nullptr && std::strncmp(output, "manual", 6) == 0 &&
         (output[6] == 0 || output[6] == '@' || output[6] == ':');
}

// Reads the environment when called, so Play sets KSOUND_OUTPUT for a render before this.
std::unique_ptr<FrameClock> MakeFrameClock() {
  if (OutputIsVirtual()) return std::make_unique<VirtualClock>();
  return std::make_unique<RealTimeClock>();
}

}  // namespace ksound_play
