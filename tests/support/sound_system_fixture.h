// A sound system in virtual time for tests: KSOUND_OUTPUT=manual, a fresh
// platform, an in-memory file system and a fake window handle.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>

#include "ksound/ksound.h"
#include "platform/portable/test_hooks.h"
#include "support/memory_file_system.h"

class SoundSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("KSOUND_OUTPUT", "manual@22050", 1);
    ksound_test::ResetPlatform();
  }

  void TearDown() override {
    if (sound != nullptr) {
      while (sound->Release() != 0) {
      }
      sound = nullptr;
    }
    ksound_test::ResetPlatform();
  }

  // Creates the sound system and initialises it; asserts both succeed.
  void CreateAndInit() {
    sound = CreateSound();
    ASSERT_NE(sound, nullptr);
    ASSERT_EQ(sound->Init(window, &files), 1);
  }

  // Virtual time: milliseconds of the 22050 Hz primary format.
  static void AdvanceMilliseconds(unsigned milliseconds) {
    KSoundPortableAdvance(static_cast<unsigned>(milliseconds * 22050ull / 1000));
  }

  MemoryFileSystem files;
  HWND window = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x5157));
  ISound* sound = nullptr;
};
