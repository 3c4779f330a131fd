#include "plot_levels.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

#include "game_frames.h"

namespace ksound_play {
namespace {

uint32_t Read32(const unsigned char* bytes) {
  return bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
}
uint16_t Read16(const unsigned char* bytes) {
  return static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
}

}  // namespace

HeardLevels FrameLevels(const std::vector<int16_t>& interleaved, int channels,
                        uint32_t sampleRate) {
  HeardLevels levels;
  levels.sampleRate = sampleRate;
  if (channels <= 0 || sampleRate == 0) return levels;
  const uint64_t frames = interleaved.size() / static_cast<size_t>(channels);
  levels.dbfs.assign(static_cast<size_t>(channels), {});
  for (uint64_t frame = 0;; ++frame) {
    const uint64_t start = frame * sampleRate / ksound_tools::kFramesPerSecond;
    const uint64_t end =
        std::min<uint64_t>((frame + 1) * sampleRate / ksound_tools::kFramesPerSecond, frames);
    if (start >= end) break;
    for (int channel = 0; channel < channels; ++channel) {
      double sum = 0;
      for (uint64_t i = start; i < end; ++i) {
        const double sample = interleaved[i * static_cast<uint64_t>(channels) + channel];
        sum += sample * sample;
      }
      const double rms = std::sqrt(sum / static_cast<double>(end - start));
      levels.dbfs[static_cast<size_t>(channel)].push_back(rms > 0 ? 20 * std::log10(rms / 32767.0)
                                                                  : kSilenceDbfs);
    }
  }
  return levels;
}

bool ReadPcm16Wav(const std::string& path, std::vector<int16_t>& interleaved, int& channels,
                  uint32_t& sampleRate, std::string& error) {
  std::ifstream file(path, std::ios::binary);
  const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(file)),
                                         std::istreambuf_iterator<char>());
  if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
      std::memcmp(bytes.data() + 8, "WAVE", 4) != 0) {
    error = "'" + path + "' is not a WAV file";
    return false;
  }
  bool haveFormat = false;
  for (size_t at = 12; at + 8 <= bytes.size();) {
    const uint32_t size = Read32(&bytes[at + 4]);
    const size_t body = at + 8;
    const size_t available = std::min<size_t>(size, bytes.size() - body);
    if (std::memcmp(&bytes[at], "fmt ", 4) == 0 && available >= 16) {
      if (Read16(&bytes[body]) != 1 || Read16(&bytes[body + 14]) != 16) {
        error = "'" + path + "' is not 16-bit PCM";
        return false;
      }
      channels = Read16(&bytes[body + 2]);
      sampleRate = Read32(&bytes[body + 4]);
      haveFormat = channels > 0 && sampleRate > 0;
    } else if (std::memcmp(&bytes[at], "data", 4) == 0 && haveFormat) {
      interleaved.resize(available / 2);
      for (size_t i = 0; i < interleaved.size(); ++i)
        interleaved[i] = static_cast<int16_t>(Read16(&bytes[body + 2 * i]));
      return true;
    }
    at = body + available + (available & 1);
  }
  error = "'" + path + "' holds no 16-bit PCM data";
  return false;
}

}  // namespace ksound_play
