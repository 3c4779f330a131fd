// What was heard: the level of a rendered WAV file per game frame (1/60 s)
// and channel, in dBFS.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ksound_play {

// Below every level the plot shows: digital silence.
constexpr double kSilenceDbfs = -200;

struct HeardLevels {
  uint32_t sampleRate = 0;
  std::vector<std::vector<double>> dbfs;  // [channel][frame]
};

// RMS of each channel over each game frame's samples, 20 log10(rms / 32767):
// a full-scale square wave is 0 dBFS, a full-scale sine -3 dBFS, silence
// kSilenceDbfs. Frame f covers samples [f rate / 60, (f + 1) rate / 60).
HeardLevels FrameLevels(const std::vector<int16_t>& interleaved, int channels, uint32_t sampleRate);

// Reads a 16-bit PCM WAV file; false with a reason otherwise.
bool ReadPcm16Wav(const std::string& path, std::vector<int16_t>& interleaved, int& channels,
                  uint32_t& sampleRate, std::string& error);

}  // namespace ksound_play
