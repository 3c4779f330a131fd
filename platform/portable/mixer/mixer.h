// Sums the playing voices of one device into 16-bit stereo at the output's
// rate, whatever format the primary buffer reports.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/portable/mixer/notification_queue.h"
#include "platform/portable/mixer/voice.h"
#include "platform/portable/win32_types.h"

namespace ksound_portable {

// What the mixer writes: interleaved 16-bit stereo frames.
constexpr unsigned kMixChannels = 2;
constexpr unsigned kMixFrameBytes = kMixChannels * 2;
// The PCM format of the mix at rate.
WAVEFORMATEX MixFormat(uint32_t rate);

class Mixer {
 public:
  static constexpr uint32_t kChunkFrames = 512;

  explicit Mixer(uint32_t rate);
  Mixer(const Mixer&) = delete;
  Mixer& operator=(const Mixer&) = delete;

  // False when memory runs out.
  bool Add(Voice* voice);
  void Remove(Voice* voice);

  uint32_t Rate() const;
  // Set by the output once it knows its rate, before it starts.
  void SetRate(uint32_t rate);
  // Output frames mixed but not yet heard: what the output holds in its
  // queue (0 for outputs that do not play).
  void SetLatencyFrames(uint32_t frames) { latencyFrames.store(frames, std::memory_order_relaxed); }
  uint32_t LatencyFrames() const { return latencyFrames.load(std::memory_order_relaxed); }
  // Every voice is lost and stops, as when another program takes the card.
  void LoseEveryVoice();

  // Output frames until the first play cursor reaches a notification
  // position, at most limit (and at least 1).
  uint32_t FramesToNextPosition(uint32_t limit) const;

  // memory is about to be written while a voice plays it: it becomes a
  // stream, and its voices keep the frames they heard before their cursors.
  void StreamMemory(SampleMemory* memory);

  // Writes frames to out and moves every playing voice; the events of the
  // positions passed are added to passed.
  void Render(int16_t* out, uint32_t frames, NotificationQueue& passed);

 private:
  void WriteOutput(int16_t* out, uint32_t samples) const;

  mutable std::mutex mutex;
  std::atomic<uint32_t> latencyFrames{0};
  std::vector<Voice*> voices;
  uint32_t rate;
  // The sum of one chunk on the 16-bit scale, then one voice's resampled
  // chunk, then the planes of the band-limited loops, then the work space
  // of the copies at twice the source rate. The gaps keep them from lying a
  // multiple of 4 KiB apart, where the loads of one would wait on the stores
  // to the other.
  static constexpr uint32_t kScratchOffset = 40;
  static constexpr uint32_t kSpanOffset = kChunkFrames * 4 + 2 * kScratchOffset;
  static constexpr uint32_t kOversampledOffset =
      kSpanOffset + 2 * MixScratch::kSpanFrames + kScratchOffset;
  static constexpr uint32_t kStageOffset =
      kOversampledOffset + 2 * MixScratch::kSpanFrames + kScratchOffset;
  static constexpr uint32_t kStorageFloats = kStageOffset + 2 * MixScratch::kStageFrames;
  std::unique_ptr<float[]> storage;
};

}  // namespace ksound_portable
