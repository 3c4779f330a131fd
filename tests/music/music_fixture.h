// The streaming players on the manual output, in virtual time: with a whole
// sound system, or alone on a current context of the test's files and a
// device; captured mix, in-memory files, live-object counts and printed
// output.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ksound/portable.h"
#include "ksound/sound.h"
#include "platform/platform.h"
#include "platform/portable/test_hooks.h"
#include "support/memory_file_system.h"
#include "support/test_context.h"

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

// Virtual time, captured mix, in-memory files and live-object counts: what
// the music fixtures share.
class MusicFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("KSOUND_OUTPUT", "manual@22050", 1);
    ksound_test::ResetPlatform();
  }

  void TearDown() override { ksound_test::ResetPlatform(); }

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
  ksound_test::LiveObjects baseline{};
};

// A whole sound system, created and initialised with the test's files.
class MusicTest : public MusicFixture {
 protected:
  void SetUp() override {
    MusicFixture::SetUp();
    sound = CreateSound();
    ASSERT_NE(sound, nullptr);
    ASSERT_EQ(sound->Init(window, &files), 1);
    baseline = ksound_test::CountLiveObjects();
  }

  void TearDown() override {
    ReleaseSound();
    MusicFixture::TearDown();
  }

  void ReleaseSound() {
    if (sound != nullptr) sound->Release();
    sound = nullptr;
  }

  ISound* sound = nullptr;
};

// No sound system: the players alone, on the test's files and a device of
// the platform as the current context.
class PlayerTest : public MusicFixture {
 protected:
  void SetUp() override {
    MusicFixture::SetUp();
    context.emplace(&files, window);
    ASSERT_EQ(context->DeviceCreated(), 1);
    baseline = ksound_test::CountLiveObjects();
  }

  void TearDown() override {
    context.reset();
    MusicFixture::TearDown();
  }

  std::optional<TestContext> context;
};

}  // namespace ksound
