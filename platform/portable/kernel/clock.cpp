#include "platform/portable/kernel/clock.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "platform/portable/kernel.h"

namespace ksound_portable {
namespace {

// Virtual time is counted in ticks of 1/705600000 s: every common sample rate
// (8000, 11025, 22050, 44100, 48000 and more) divides it, so the clock stays
// exact however the frames are split between calls.
constexpr uint64_t kTicksPerSecond = 705600000;
constexpr uint64_t kTicksPerMillisecond = kTicksPerSecond / 1000;

std::atomic<ClockMode> g_mode{ClockMode::kReal};

std::mutex g_virtualMutex;
uint64_t g_virtualTicks = 0;
// What a rate that does not divide kTicksPerSecond left over, in ticks * rate.
uint64_t g_carry = 0;
uint32_t g_carryRate = 0;

std::chrono::steady_clock::time_point RealStart() {
  static const std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  return start;
}

}  // namespace

void SetClockMode(ClockMode mode) { g_mode.store(mode); }

ClockMode CurrentClockMode() { return g_mode.load(); }

void AdvanceVirtualClock(uint64_t frames, uint32_t rate) {
  if (rate == 0) return;
  std::lock_guard<std::mutex> lock(g_virtualMutex);
  if (rate != g_carryRate) {
    g_carry = 0;
    g_carryRate = rate;
  }
  const uint64_t scaled = frames * kTicksPerSecond + g_carry;
  g_virtualTicks += scaled / rate;
  g_carry = scaled % rate;
}

void ResetVirtualClock() {
  std::lock_guard<std::mutex> lock(g_virtualMutex);
  g_virtualTicks = 0;
  g_carry = 0;
  g_carryRate = 0;
}

uint64_t VirtualMilliseconds() {
  std::lock_guard<std::mutex> lock(g_virtualMutex);
  return g_virtualTicks / kTicksPerMillisecond;
}

uint64_t FramesUntilVirtualMillisecond(uint64_t millisecond, uint32_t rate) {
  if (rate == 0) return 0;
  std::lock_guard<std::mutex> lock(g_virtualMutex);
  const uint64_t target = millisecond * kTicksPerMillisecond;
  if (g_virtualTicks >= target) return 0;
  // Callers mix far less than a second at a time; beyond that, rough is enough.
  if (target - g_virtualTicks > kTicksPerSecond) return rate;
  // The ticks still missing, in ticks * rate, less the fraction carried
  // (which a change of rate drops).
  const uint64_t missing = (target - g_virtualTicks) * rate;
  const uint64_t carry = rate == g_carryRate ? g_carry : 0;
  const uint64_t frames = (missing - carry + kTicksPerSecond - 1) / kTicksPerSecond;
  return frames == 0 ? 1 : frames;
}

}  // namespace ksound_portable

DWORD timeGetTime() {
  using namespace ksound_portable;
  if (CurrentClockMode() == ClockMode::kVirtual) {
    std::lock_guard<std::mutex> lock(g_virtualMutex);
    return static_cast<DWORD>(g_virtualTicks / kTicksPerMillisecond);
  }
  const auto elapsed = std::chrono::steady_clock::now() - RealStart();
  return static_cast<DWORD>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

void Sleep(DWORD milliseconds) {
  if (milliseconds == 0) {
    std::this_thread::yield();
    return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}
