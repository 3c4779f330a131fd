#include "platform/portable/mixer/mixer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ksound_portable {

Mixer::Mixer(const WAVEFORMATEX& outputFormat)
    : format_(outputFormat),
      storage_(new float[kChunkFrames * 4 + kScratchOffset]) {
  voices_.reserve(64);
}

bool Mixer::Add(Voice* voice) {
  std::lock_guard<std::mutex> lock(mutex_);
  try {
    voices_.push_back(voice);
  } catch (const std::bad_alloc&) {
    return false;
  }
  std::lock_guard<std::mutex> voiceLock(voice->mutex);
  voice->SetOutputLocked(format_.nSamplesPerSec, format_.nChannels);
  return true;
}

void Mixer::Remove(Voice* voice) {
  std::lock_guard<std::mutex> lock(mutex_);
  voices_.erase(std::remove(voices_.begin(), voices_.end(), voice), voices_.end());
}

WAVEFORMATEX Mixer::OutputFormat() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return format_;
}

void Mixer::SetOutputFormat(const WAVEFORMATEX& format) {
  std::lock_guard<std::mutex> lock(mutex_);
  format_ = format;
  for (Voice* voice : voices_) {
    std::lock_guard<std::mutex> voiceLock(voice->mutex);
    voice->SetOutputLocked(format_.nSamplesPerSec, format_.nChannels);
  }
}

uint32_t Mixer::FramesToNextPosition(uint32_t limit) const {
  std::lock_guard<std::mutex> lock(mutex_);
  uint64_t frames = limit;
  for (Voice* voice : voices_) {
    if (!voice->MaybePlaying()) continue;
    std::lock_guard<std::mutex> voiceLock(voice->mutex);
    frames = std::min(frames, voice->FramesToNextPositionLocked());
  }
  return frames == 0 ? 1 : static_cast<uint32_t>(frames);
}

void Mixer::Render(uint8_t* out, uint32_t frames, NotificationQueue& passed) {
  std::lock_guard<std::mutex> lock(mutex_);
  const unsigned channels = format_.nChannels;
  const unsigned frameBytes = format_.nBlockAlign;
  float* accumulator = storage_.get();
  float* scratch = storage_.get() + kChunkFrames * 2 + kScratchOffset;
  while (frames > 0) {
    const uint32_t count = std::min(frames, kChunkFrames);
    std::fill(accumulator, accumulator + count * channels, 0.0f);
    for (Voice* voice : voices_) {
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
  const float* accumulator = storage_.get();
  if (format_.wBitsPerSample == 16) {
    for (uint32_t i = 0; i < samples; ++i) {
      const int16_t value = static_cast<int16_t>(std::lrint(std::clamp(accumulator[i], -32768.0f, 32767.0f)));
      std::memcpy(out + 2 * i, &value, sizeof value);
    }
  } else {
    for (uint32_t i = 0; i < samples; ++i) {
      const long value = std::lrint(std::clamp(accumulator[i], -32768.0f, 32767.0f));
      out[i] = static_cast<uint8_t>((value >> 8) + 128);
    }
  }
}

}  // namespace ksound_portable
