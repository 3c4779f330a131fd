// Game frames at 60 per second, in real time or in the library's virtual
// time (KSOUND_OUTPUT=manual), where the mix moves only when told to.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>

#include "game_frames.h"
#include "shell/sound_device.h"

namespace ksound_play {

using ksound_tools::FrameSeconds;
using ksound_tools::kFramesPerSecond;

// The rate KSoundPortableAdvance counts in: the primary buffer's, which the
// library sets, not the rate the manual output mixes at (48000 Hz unless
// KSOUND_OUTPUT names another). The mixer turns each span into frames of its
// own rate, so kAdvanceRate frames are one second of the mix at any rate.
constexpr uint32_t kAdvanceRate = ksound::kPrimaryRate;

class FrameClock {
 public:
  virtual ~FrameClock() = default;
  // Returns when frame `frame` is over.
  virtual void EndFrame(uint64_t frame) = 0;
};

class RealTimeClock final : public FrameClock {
 public:
  RealTimeClock() : start(std::chrono::steady_clock::now()) {}
  void EndFrame(uint64_t frame) override;

 private:
  std::chrono::steady_clock::time_point start;
};

class VirtualClock final : public FrameClock {
 public:
  void EndFrame(uint64_t frame) override;
};

// 367 or 368: the frames KSoundPortableAdvance moves between the starts of
// game frames `frame` and `frame` + 1, so that every second holds exactly
// kAdvanceRate of them.
uint32_t AdvanceFramesOfFrame(uint64_t frame);

// True when KSOUND_OUTPUT names the virtual-time output, with or without a
// rate and a path ("manual", "manual@44100:out.wav").
bool OutputIsVirtual();

std::unique_ptr<FrameClock> MakeFrameClock();

}  // namespace ksound_play
