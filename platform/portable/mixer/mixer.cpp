#include "platform/portable/mixer/mixer.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace ksound_portable {
namespace {

// Rounds to the nearest integer (ties to even, as the default rounding
// does) after clamping to [low, high], a range within 16 bits: adding
// 1.5 * 2^23 leaves the integer in the low bits of the float. A few
// instructions the compiler runs several samples at a time, instead of a
// call per sample.
inline int32_t RoundClamped(float value, float low, float high) {
  constexpr float kMagic = 12582912.0f;
  const float shifted = std::min(std::max(value, low), high) + kMagic;
  int32_t bits;
  std::memcpy(&bits, &shifted, sizeof bits);
  return bits - 0x4B400000;
}

}  // namespace

WAVEFORMATEX MixFormat(uint32_t rate) {
  WAVEFORMATEX format;
  std::memset(&format, 0, sizeof format);
  format.wFormatTag = WAVE_FORMAT_PCM;
  format.nChannels = kMixChannels;
  format.nSamplesPerSec = rate;
  format.wBitsPerSample = 16;
  format.nBlockAlign = kMixFrameBytes;
  format.nAvgBytesPerSec = rate * kMixFrameBytes;
  return format;
}

Mixer::Mixer(uint32_t rate) : rate(rate), storage(new float[kStorageFloats]) { voices.reserve(64); }

bool Mixer::Add(Voice* voice) {
  uint32_t frequency;
  {
    std::lock_guard<std::mutex> voiceLock(voice->mutex);
    frequency = voice->frequency;
  }
  Voice::PrepareFilter(frequency, Rate());
  std::lock_guard<std::mutex> lock(mutex);
  try {
    voices.push_back(voice);
  } catch (const std::bad_alloc&) {
    return false;
  }
  std::lock_guard<std::mutex> voiceLock(voice->mutex);
  voice->SetOutputRateLocked(rate);
  return true;
}

void Mixer::Remove(Voice* voice) {
  std::lock_guard<std::mutex> lock(mutex);
  voices.erase(std::remove(voices.begin(), voices.end(), voice), voices.end());
}

void Mixer::LoseEveryVoice() {
  std::lock_guard<std::mutex> lock(mutex);
  for (Voice* voice : voices) {
    std::lock_guard<std::mutex> voiceLock(voice->mutex);
    voice->lost = true;
    voice->SetPlayingLocked(false);
  }
}

uint32_t Mixer::Rate() const {
  std::lock_guard<std::mutex> lock(mutex);
  return rate;
}

void Mixer::SetRate(uint32_t newRate) {
  // The voices' filters for the new rate are built before the voices are
  // held; the loop below then only looks them up. (Without the memory for
  // the list, they are built there.)
  std::vector<uint32_t> frequencies;
  {
    std::lock_guard<std::mutex> lock(mutex);
    try {
      for (Voice* voice : voices) {
        std::lock_guard<std::mutex> voiceLock(voice->mutex);
        frequencies.push_back(voice->frequency);
      }
    } catch (const std::bad_alloc&) {
      frequencies.clear();
    }
  }
  for (uint32_t frequency : frequencies) Voice::PrepareFilter(frequency, newRate);
  std::lock_guard<std::mutex> lock(mutex);
  rate = newRate;
  for (Voice* voice : voices) {
    std::lock_guard<std::mutex> voiceLock(voice->mutex);
    voice->SetOutputRateLocked(rate);
  }
}

uint32_t Mixer::FramesToNextPosition(uint32_t limit) const {
  std::lock_guard<std::mutex> lock(mutex);
  uint64_t frames = limit;
  for (Voice* voice : voices) {
    if (!voice->MaybePlaying()) continue;
    std::lock_guard<std::mutex> voiceLock(voice->mutex);
    frames = std::min(frames, voice->FramesToNextPositionLocked());
  }
  return frames == 0 ? 1 : static_cast<uint32_t>(frames);
}

void Mixer::StreamMemory(SampleMemory* memory) {
  std::lock_guard<std::mutex> lock(mutex);
  memory->MarkStreamed();
  for (Voice* voice : voices) {
    if (voice->memory.get() != memory) continue;
    std::lock_guard<std::mutex> voiceLock(voice->mutex);
    voice->KeepHistoryLocked();
  }
}

void Mixer::Render(int16_t* out, uint32_t frames, NotificationQueue& passed) {
  std::lock_guard<std::mutex> lock(mutex);
  float* accumulator = storage.get();
  const MixScratch scratch{storage.get() + kChunkFrames * 2 + kScratchOffset,
                           storage.get() + kSpanOffset, storage.get() + kOversampledOffset,
                           storage.get() + kStageOffset};
  while (frames > 0) {
    const uint32_t count = std::min(frames, kChunkFrames);
    std::fill(accumulator, accumulator + count * kMixChannels, 0.0f);
    for (Voice* voice : voices) {
      if (!voice->MaybePlaying()) continue;
      std::lock_guard<std::mutex> voiceLock(voice->mutex);
      voice->MixLocked(accumulator, scratch, count, passed);
    }
    WriteOutput(out, count * kMixChannels);
    out += static_cast<size_t>(count) * kMixChannels;
    frames -= count;
  }
}

void Mixer::WriteOutput(int16_t* out, uint32_t samples) const {
  const float* accumulator = storage.get();
  for (uint32_t i = 0; i < samples; ++i)
    out[i] = static_cast<int16_t>(RoundClamped(accumulator[i], -32768.0f, 32767.0f));
}

}  // namespace ksound_portable
