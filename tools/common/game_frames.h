// The game's frames as ksound-play runs them: one FrameUpdate every 1/60 s,
// the unit in which a scene's controller counts and the plot records.
#pragma once

#include <cstdint>

namespace ksound_tools {

constexpr int kFramesPerSecond = 60;

inline double FrameSeconds(uint64_t frame) { return static_cast<double>(frame) / kFramesPerSecond; }

}  // namespace ksound_tools
