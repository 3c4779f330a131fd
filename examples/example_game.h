// What the three examples share: a stand-in for the game window, the start
// of the sound system and a frame loop at 60 frames a second.
#pragma once

#include <ksound/ksound.h>

#include <chrono>
#include <cstdio>
#include <thread>

// Any non-null handle stands for the game window in the portable build;
// KSoundPortableSetWindowMinimised says whether it is minimised.
inline HWND ExampleWindow() {
  static int window;
  return static_cast<HWND>(&window);
}

// A sound system initialised for the window, reading every file through
// files, which must outlive it; null, with a message, when there is no sound
// output.
inline ISound* StartSoundSystem(HostFileSystem& files) {
  ISound* sound = CreateSound();
  if (sound != nullptr && sound->Init(ExampleWindow(), &files) == 1) return sound;
  std::fprintf(stderr, "no sound output\n");
  if (sound != nullptr) sound->Release();
  return nullptr;
}

// Calls FrameUpdate once per frame for frames frames, and perFrame (if
// given) with the frame number before each update.
template <typename PerFrame>
void RunFrames(ISound* sound, int frames, PerFrame perFrame) {
  auto next = std::chrono::steady_clock::now();
  for (int frame = 0; frame < frames; ++frame) {
    perFrame(frame);
    sound->FrameUpdate();
    next += std::chrono::microseconds(16667);
    std::this_thread::sleep_until(next);
  }
}

inline void RunFrames(ISound* sound, int frames) {
  RunFrames(sound, frames, [](int) {});
}
