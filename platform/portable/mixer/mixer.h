// Sums the playing voices of one device into its primary format.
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

class Mixer {
 public:
  static constexpr uint32_t kChunkFrames = 512;

  explicit Mixer(const WAVEFORMATEX& outputFormat);
  Mixer(const Mixer&) = delete;
  Mixer& operator=(const Mixer&) = delete;

  // False when memory runs out.
  bool Add(Voice* voice);
  void Remove(Voice* voice);

  WAVEFORMATEX OutputFormat() const;
  // Output frames mixed but not yet heard: what the output holds in its
  // queue (0 for outputs that do not play).
  void SetLatencyFrames(uint32_t frames) { latencyFrames.store(frames, std::memory_order_relaxed); }
  uint32_t LatencyFrames() const { return latencyFrames.load(std::memory_order_relaxed); }
  void SetOutputFormat(const WAVEFORMATEX& newFormat);
  // Every voice is lost and stops, as when another program takes the card.
  void LoseEveryVoice();

  // Output frames until the first play cursor reaches a notification
  // position, at most limit (and at least 1).
  uint32_t FramesToNextPosition(uint32_t limit) const;

  // Writes frames of the output format to out and moves every playing voice;
  // the events of the positions passed are added to passed.
  void Render(uint8_t* out, uint32_t frames, NotificationQueue& passed);

 private:
  void WriteOutput(uint8_t* out, uint32_t samples) const;

  mutable std::mutex mutex;
  std::atomic<uint32_t> latencyFrames{0};
  std::vector<Voice*> voices;
  WAVEFORMATEX format;
  // The sum of one chunk on the 16-bit scale, then one voice's resampled
  // chunk, then the source planes of the band-limited loops. The gaps keep
  // them from lying a multiple of 4 KiB apart, where the loads of one would
  // wait on the stores to the other.
  static constexpr uint32_t kScratchOffset = 40;
  static constexpr uint32_t kSpanOffset = kChunkFrames * 4 + 2 * kScratchOffset;
  std::unique_ptr<float[]> storage;
};

}  // namespace ksound_portable
