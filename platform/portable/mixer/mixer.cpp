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

Mixer::Mixer(const WAVEFORMATEX& outputFormat)
    : format(outputFormat), storage(new float[kSpanOffset + 2 * MixScratch::kSpanFrames]) {
  voices.reserve(64);
}

bool Mixer::Add(Voice* voice) {
  uint32_t frequency;
  {
    std::lock_guard<std::mutex> voiceLock(voice->mutex);
    frequency = voice->frequency;
  }
  Voice::PrepareFilter(frequency, OutputFormat().nSamplesPerSec);
  std::lock_guard<std::mutex> lock(mutex);
  try {
    voices.push_back(voice);
  } catch (const std::bad_alloc&) {
    return false;
  }
  std::lock_guard<std::mutex> voiceLock(voice->mutex);
  voice->SetOutputLocked(format.nSamplesPerSec, format.nChannels);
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

WAVEFORMATEX Mixer::OutputFormat() const {
  std::lock_guard<std::mutex> lock(mutex);
  return format;
}

void Mixer::SetOutputFormat(const WAVEFORMATEX& newFormat) {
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
  for (uint32_t frequency : frequencies) Voice::PrepareFilter(frequency, newFormat.nSamplesPerSec);
  std::lock_guard<std::mutex> lock(mutex);
  format = newFormat;
  for (Voice* voice : voices) {
    std::lock_guard<std::mutex> voiceLock(voice->mutex);
    voice->SetOutputLocked(format.nSamplesPerSec, format.nChannels);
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

void Mixer::Render(uint8_t* out, uint32_t frames, NotificationQueue& passed) {
  std::lock_guard<std::mutex> lock(mutex);
  const unsigned channels = format.nChannels;
  const unsigned frameBytes = format.nBlockAlign;
  float* accumulator = storage.get();
  const MixScratch scratch{storage.get() + kChunkFrames * 2 + kScratchOffset,
                           storage.get() + kSpanOffset};
  while (frames > 0) {
    const uint32_t count = std::min(frames, kChunkFrames);
    std::fill(accumulator, accumulator + count * channels, 0.0f);
    for (Voice* voice : voices) {
      if (!voice->MaybePlaying()) continue;
      std::lock_guard<std::mutex> voiceLock(voice->mutex);
      voice->MixLocked(accumulator, scratch, count, passed);
    }
    WriteOutput(out, count * channels);
    out += static_cast<size_t>(count) * frameBytes;
    frames -= count;
  }
}

void Mixer::WriteOutput(uint8_t* out, uint32_t samples) const {
  const float* accumulator = storage.get();
  if (format.wBitsPerSample == 16) {
    for (uint32_t i = 0; i < samples; ++i) {
      const int16_t value = static_cast<int16_t>(RoundClamped(accumulator[i], -32768.0f, 32767.0f));
      std::memcpy(out + 2 * i, &value, sizeof value);
    }
  } else {
    // Rounded at 8 bits itself: dropping the low byte of the 16-bit value
    // would round down, half a level too low.
    constexpr float kToEightBits = 1.0f / 256.0f;
    for (uint32_t i = 0; i < samples; ++i)
      out[i] =
          static_cast<uint8_t>(RoundClamped(accumulator[i] * kToEightBits, -128.0f, 127.0f) + 128);
  }
}

}  // namespace ksound_portable
