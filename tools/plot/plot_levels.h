// What was heard: the level of a rendered WAV file per game frame (1/60 s)
// and channel, in dBFS, worked out as the samples come, so that a render
// of any length costs the memory of its levels alone.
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
// kSilenceDbfs. Frame f covers samples [f rate / 60, (f + 1) rate / 60); a
// part frame at the end counts.
class LevelMeter {
 public:
  LevelMeter(int channels, uint32_t sampleRate);

  // The next `frames` sample frames, channels interleaved.
  void Add(const int16_t* interleaved, uint64_t frames);
  HeardLevels Finish();

 private:
  void EndFrame();

  int channelCount;
  HeardLevels levels;
  std::vector<double> sums;  // per channel, of the game frame in hand
  uint64_t sampleFrame = 0;  // the next one's index
  uint64_t frameStart = 0;   // of the game frame in hand
  uint64_t frameEnd = 0;
  uint64_t gameFrame = 0;
};

// The levels of interleaved samples all at once.
HeardLevels FrameLevels(const std::vector<int16_t>& interleaved, int channels, uint32_t sampleRate);

// The levels of a 16-bit PCM WAV file, read a piece at a time; false with a
// reason when it is no such file.
bool ReadFrameLevels(const std::string& path, HeardLevels& levels, std::string& error);

}  // namespace ksound_play
