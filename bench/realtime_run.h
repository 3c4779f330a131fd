// What the two sides of bench/realtime-vs-sdl-mixer.sh share: the game's
// frame loop and the CPU time of the whole process.
#pragma once

#include <sys/resource.h>

#include <chrono>
#include <thread>

// User and system time of every thread of the process so far, in seconds.
inline double ProcessCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec * 1e-6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// frames frames of 60 a second in real time, calling perFrame at the start
// of each.
template <typename PerFrame>
void RunFrames(int frames, PerFrame perFrame) {
  auto next = std::chrono::steady_clock::now();
  for (int frame = 0; frame < frames; ++frame) {
    perFrame();
    next += std::chrono::microseconds(16667);
    std::this_thread::sleep_until(next);
  }
}
