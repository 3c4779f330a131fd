/*
 * Turns 16-bit samples into one dBFS level per channel and game frame. LevelMeter::Add sums
 * squares and calls EndFrame at each frame boundary, which turns the sums into levels; Finish
 * closes a part frame and hands the levels over. Positions and sums carry over between calls of
 * Add, so a stream may be cut into pieces at any sample frame, as ReadFrameLevels does with a WAV
 * file's data.
 */
#include "plot_levels.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "core/byte_order.h"
#include "game_frames.h"

namespace ksound_play {
namespace {

constexpr size_t kPieceFrames = 16 * 1024;

// Computed from the start of the stream, so that rounding never adds up: at 22050 Hz the
// boundaries are 367, 735, 1102, giving frames of 367, 368 and 367 samples.
uint64_t FrameBoundary(uint64_t gameFrame, uint32_t sampleRate) {
  return gameFrame * sampleRate / ksound_tools::kFramesPerSecond;
}

}  // namespace

LevelMeter::LevelMeter(int channels, uint32_t sampleRate) : channelCount(channels) {
  levels.sampleRate = sampleRate;
  // With channelCount 0 Add ignores its input and Finish returns no levels.
  if (channels <= 0 || sampleRate == 0) {
    channelCount = 0;
    return;
  }
  levels.dbfs.assign(static_cast<size_t>(channels), {});
  sums.assign(static_cast<size_t>(channels), 0);
  frameEnd = FrameBoundary(1, sampleRate);
}

void LevelMeter::EndFrame() {
  const double count = static_cast<double>(sampleFrame - frameStart);
  for (size_t channel = 0; channel < sums.size(); ++channel) {
    // For a frame of no samples this is 0 / 0, a NaN, which fails rms > 0 and so counts as
    // silence, as a sum of 0 does.
    const double rms = std::sqrt(sums[channel] / count);
    levels.dbfs[channel].push_back(rms > 0 ? 20 * std::log10(rms / 32767.0) : kSilenceDbfs);
    sums[channel] = 0;
  }
  ++gameFrame;
  frameStart = sampleFrame;
  frameEnd = FrameBoundary(gameFrame + 1, levels.sampleRate);
}

void LevelMeter::Add(const int16_t* interleaved, uint64_t frames) {
  if (channelCount == 0) return;
  for (uint64_t i = 0; i < frames; ++i) {
    // A game frame of no samples (a rate below 60 Hz) is skipped over.
    while (frameEnd <= sampleFrame) EndFrame();
    const int16_t* sample = interleaved + i * static_cast<uint64_t>(channelCount);
    for (int channel = 0; channel < channelCount; ++channel) {
      const double value = sample[channel];
      sums[static_cast<size_t>(channel)] += value * value;
    }
    ++sampleFrame;
    // Closed at once, so that a stream ending on a boundary leaves Finish no part frame.
    if (sampleFrame == frameEnd) EndFrame();
  }
}

// Belongs after the last Add: closing a part frame moves gameFrame on, and samples added later
// would fall in the next one.
HeardLevels LevelMeter::Finish() {
  if (channelCount != 0 && sampleFrame > frameStart) EndFrame();
  return levels;
}

HeardLevels FrameLevels(const std::vector<int16_t>& interleaved, int channels,
                        uint32_t sampleRate) {
  LevelMeter meter(channels, sampleRate);
  if (channels > 0)
    meter.Add(interleaved.data(), interleaved.size() / static_cast<size_t>(channels));
  return meter.Finish();
}

bool ReadFrameLevels(const std::string& path, HeardLevels& levels, std::string& error) {
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"),
                                                             std::fclose);
  uint8_t riff[12];
  if (!file || std::fread(riff, 1, 12, file.get()) != 12 || std::memcmp(riff, "RIFF", 4) != 0 ||
      std::memcmp(riff + 8, "WAVE", 4) != 0) {
    error = "'" + path + "' is not a WAV file";
    return false;
  }
  int channels = 0;
  uint32_t sampleRate = 0;
  uint8_t chunk[8];
  while (std::fread(chunk, 1, 8, file.get()) == 8) {
    const uint32_t size = ksound::LittleEndian32(chunk + 4);
    if (std::memcmp(chunk, "fmt ", 4) == 0 && size >= 16) {
      uint8_t format[16];
      if (std::fread(format, 1, 16, file.get()) != 16) break;
      if (ksound::LittleEndian16(format) != 1 || ksound::LittleEndian16(format + 14) != 16) {
        error = "'" + path + "' is not 16-bit PCM";
        return false;
      }
      channels = ksound::LittleEndian16(format + 2);
      sampleRate = ksound::LittleEndian32(format + 4);
      // Skips the rest of a longer header and the pad byte after an odd size: a size of 18 skips 2
      // bytes.
      if (std::fseek(file.get(), static_cast<long>(uint64_t{size} - 16 + (size & 1)), SEEK_CUR) !=
          0)
        break;
    } else if (std::memcmp(chunk, "data", 4) == 0 && channels > 0 && sampleRate > 0) {
      LevelMeter meter(channels, sampleRate);
      std::vector<int16_t> piece(kPieceFrames * static_cast<size_t>(channels));
      std::vector<uint8_t> bytes(piece.size() * 2);
      const uint64_t frameBytes = 2 * static_cast<uint64_t>(channels);
      uint64_t left = size / frameBytes;
      while (left > 0) {
        const size_t want = static_cast<size_t>(std::min<uint64_t>(left, kPieceFrames));
        const size_t got = std::fread(bytes.data(), frameBytes, want, file.get());
        for (size_t i = 0; i < got * static_cast<size_t>(channels); ++i)
          piece[i] = static_cast<int16_t>(ksound::LittleEndian16(&bytes[2 * i]));
        meter.Add(piece.data(), got);
        // A file shorter than its header says still succeeds, with the levels of the whole sample
        // frames read.
        if (got < want) break;
        left -= got;
      }
      levels = meter.Finish();
      return true;
    } else if (std::fseek(file.get(), static_cast<long>(uint64_t{size} + (size & 1)), SEEK_CUR) !=
               0) {
      break;
    }
  }
  error = "'" + path + "' holds no 16-bit PCM data";
  return false;
}

}  // namespace ksound_play
