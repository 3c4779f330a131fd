// The streaming players on the manual output: a sound system in virtual
// time (its device is the one the players create their buffers on), captured
// mix, in-memory files, live-object counts and printed output.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "ksound/portable.h"
#include "ksound/sound.h"
#include "platform/platform.h"
#include "platform/portable/test_hooks.h"
#include "support/memory_file_system.h"

namespace ksound {

// What f printed on standard output.
inline std::string Printed(const std::function<void()>& f) {
  testing::internal::CaptureStdout();
  f();
  return testing::internal::GetCapturedStdout();
}

// What one open stream adds to the live objects: its buffer, the notify
// interface, four events and the worker.
inline ksound_test::LiveObjects WithOneStream(ksound_test::LiveObjects live) {
  live.buffers += 1;
  live.notifies += 1;
  live.events += 4;
  live.threads += 1;
  return live;
}

// First index where a and b differ (the shorter one's length when one is a
// prefix of the other), or -1 when they are equal.
inline int64_t FirstDifference(const std::vector<int16_t>& a, const std::vector<int16_t>& b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i)
    if (a[i] != b[i]) return static_cast<int64_t>(i);
  return a.size() == b.size() ? -1 : static_cast<int64_t>(n);
}

class MusicTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("KSOUND_OUTPUT", "manual", 1);
    ksound_test::ResetPlatform();
    sound = CreateSound();
    ASSERT_NE(sound, nullptr);
    ASSERT_EQ(sound->Init(window, &files), 1);
    baseline = ksound_test::CountLiveObjects();
  }

  void TearDown() override {
    ReleaseSound();
    ksound_test::ResetPlatform();
  }

  void ReleaseSound() {
    if (sound != nullptr) sound->Release();
    sound = nullptr;
  }

  // Mixes frames of virtual time (22050 Hz output frames) in steps of at
  // most step frames and returns what was heard, interleaved stereo.
  static std::vector<int16_t> Listen(uint64_t frames, unsigned step) {
    ksound_test::StartCapture();
    std::vector<int16_t> heard;
    while (frames > 0) {
      const unsigned now = frames < step ? static_cast<unsigned>(frames) : step;
      KSoundPortableAdvance(now);
      const std::vector<int16_t> part = ksound_test::TakeCapture();
      heard.insert(heard.end(), part.begin(), part.end());
      frames -= now;
    }
    return heard;
  }

  MemoryFileSystem files;
  HWND window = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x3A51));
  ISound* sound = nullptr;
  ksound_test::LiveObjects baseline{};
};

}  // namespace ksound
