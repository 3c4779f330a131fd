// The demo that the build generates (tools/demo), for the tests that play it.
#pragma once

#include <gtest/gtest.h>

#include <string>

inline std::string DemoFile(const std::string& name) {
  return std::string(KSOUND_DEMO_DIR) + "/" + name;
}

// Skips the test when the build had no sox or lame to make the demo with.
#define SKIP_WITHOUT_DEMO()                                               \
  do {                                                                    \
    if (!KSOUND_DEMO_AVAILABLE) GTEST_SKIP() << "the demo was not built"; \
  } while (0)

// The chords of the demo's tracks, by their lowest note, and its effects.
constexpr double kCalmRoot = 220.0;
constexpr double kTenseRoot = 196.0;
constexpr double kJingleRoot = 261.63;
constexpr double kChimeTone = 1760.0;
constexpr double kBellTone = 1318.51;
constexpr double kTickTone = 2637.0;
