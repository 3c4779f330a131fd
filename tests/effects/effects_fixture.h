// The effect suites' fixtures on the manual output (virtual time, captured
// mix, in-memory files): a whole sound system, or only its current context;
// and helpers to read what was printed and heard.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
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
#include "support/wav_builder.h"

namespace ksound {

inline HWND TestWindow() { return reinterpret_cast<HWND>(static_cast<uintptr_t>(0x5E11)); }

// What f printed on standard output.
inline std::string Printed(const std::function<void()>& f) {
  testing::internal::CaptureStdout();
  f();
  return testing::internal::GetCapturedStdout();
}

// The manual output's virtual time and captured mix, and in-memory files:
// what the effect fixtures share.
class EffectsTest : public ::testing::Test {
 protected:
  // output: the KSOUND_OUTPUT the fixture runs on.
  explicit EffectsTest(const char* output) : output(output) {}

  void SetUp() override {
    setenv("KSOUND_OUTPUT", output, 1);
    ksound_test::ResetPlatform();
  }

  void TearDown() override { ksound_test::ResetPlatform(); }

  void AddWav(const std::string& name, const WavBuilder& wav, uintptr_t token = 0) {
    files.AddFile(name, wav.Build(), token);
  }

  // Mixes frames frames of virtual time and returns what was heard
  // (interleaved 16-bit stereo at 22050 Hz).
  static std::vector<int16_t> Listen(unsigned frames) {
    ksound_test::StartCapture();
    KSoundPortableAdvance(frames);
    return ksound_test::TakeCapture();
  }

  // Moves virtual time on until timeGetTime has advanced by milliseconds from
  // start, whatever the platform's rounding of frames to milliseconds.
  static void AdvanceClockTo(DWORD start, DWORD milliseconds) {
    for (;;) {
      const DWORD elapsed = timeGetTime() - start;
      if (elapsed >= milliseconds) return;
      const DWORD left = milliseconds - elapsed;
      // 22 frames stay below a millisecond at 22050 Hz, so this never
      // overshoots; the last steps go frame by frame.
      KSoundPortableAdvance(left > 2 ? (left - 1) * 22 : 1);
    }
  }

  const char* output;
  MemoryFileSystem files;
};

// A whole sound system, created and initialised with the test's files.
class EffectsSoundSystemTest : public EffectsTest {
 protected:
  explicit EffectsSoundSystemTest(const char* output = "manual@22050") : EffectsTest(output) {}

  void SetUp() override {
    EffectsTest::SetUp();
    sound = CreateSound();
    ASSERT_NE(sound, nullptr);
    initResult = sound->Init(TestWindow(), &files);
    baseline = ksound_test::CountLiveObjects();
  }

  void TearDown() override {
    if (sound != nullptr) sound->Release();
    sound = nullptr;
    EffectsTest::TearDown();
  }

  ISound* sound = nullptr;
  int32_t initResult = 0;
  ksound_test::LiveObjects baseline{};
};

// No sound system: the test's files and a device of the platform are the
// current context, for the reader, the effect objects and the table alone.
class EffectsContextTest : public EffectsTest {
 protected:
  explicit EffectsContextTest(const char* output = "manual@22050") : EffectsTest(output) {}

  void SetUp() override {
    EffectsTest::SetUp();
    context.emplace(&files, TestWindow());
  }

  void TearDown() override {
    context.reset();
    EffectsTest::TearDown();
  }

  std::optional<TestContext> context;
};

// One channel (0 left, 1 right) of interleaved stereo.
inline std::vector<int16_t> Channel(const std::vector<int16_t>& stereo, int channel) {
  std::vector<int16_t> out;
  for (size_t i = channel; i < stereo.size(); i += 2) out.push_back(stereo[i]);
  return out;
}

inline double Rms(const std::vector<int16_t>& samples, size_t begin, size_t end) {
  if (end > samples.size()) end = samples.size();
  if (begin >= end) return 0;
  double sum = 0;
  for (size_t i = begin; i < end; ++i) sum += static_cast<double>(samples[i]) * samples[i];
  return std::sqrt(sum / static_cast<double>(end - begin));
}

inline int PeakAbs(const std::vector<int16_t>& samples, size_t begin, size_t end) {
  if (end > samples.size()) end = samples.size();
  int peak = 0;
  for (size_t i = begin; i < end; ++i)
    peak = std::max(peak, std::abs(static_cast<int>(samples[i])));
  return peak;
}

// Index of the first and one past the last sample above threshold in
// magnitude; {0, 0} when none is.
inline std::pair<size_t, size_t> AudibleSpan(const std::vector<int16_t>& samples, int threshold) {
  size_t first = samples.size();
  size_t last = 0;
  for (size_t i = 0; i < samples.size(); ++i) {
    if (std::abs(static_cast<int>(samples[i])) > threshold) {
      if (first == samples.size()) first = i;
      last = i + 1;
    }
  }
  if (first == samples.size()) return {0, 0};
  return {first, last};
}

}  // namespace ksound
