// The WAV file the library wrote for --out, checked after the run: the
// library's output writes it without a word when a write fails.
#pragma once

#include <cstdint>
#include <string>

namespace ksound_play {

// True, with the rate it was mixed at, when path is a RIFF WAVE file whose
// RIFF and data sizes match its length; otherwise false with what is wrong.
bool IsCompleteWav(const std::string& path, uint32_t& rate, std::string& problem);

}  // namespace ksound_play
