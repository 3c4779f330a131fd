// Sample memory of a buffer and its duplicates; it goes with the last of
// them. Beside the samples it keeps what the mixer learns of them: whether
// they are written while a voice plays them (a stream), and for those that
// are not, the copy at twice their rate that their voices are mixed from.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "platform/portable/mixer/oversampled_copy.h"

namespace ksound_portable {

class SampleMemory {
 public:
  explicit SampleMemory(uint32_t byteCount) : bytes(new uint8_t[byteCount]()), size(byteCount) {}
  SampleMemory(const SampleMemory&) = delete;
  SampleMemory& operator=(const SampleMemory&) = delete;

  const std::unique_ptr<uint8_t[]> bytes;
  const uint32_t size;

  // Once a voice of the memory plays while it is written, it is a stream
  // for good, and its voices are mixed from the samples as they are at the
  // moment of mixing.
  bool Streamed() const { return streamed.load(std::memory_order_acquire); }
  void MarkStreamed() { streamed.store(true, std::memory_order_release); }
  // Voices of the memory now playing.
  int PlayingVoices() const { return playing.load(std::memory_order_acquire); }
  void CountPlaying(int change) { playing.fetch_add(change, std::memory_order_acq_rel); }
  // Every Unlock counts as a write; a copy made before it is made again.
  uint32_t Writes() const { return writes.load(std::memory_order_acquire); }
  void CountWrite() { writes.fetch_add(1, std::memory_order_acq_rel); }

  // Makes the copy of frames frames in channels channels (and the filters
  // it needs) if it is not there yet, unless the memory is a stream; on the
  // thread that starts a play, never the mixing thread. False when there is
  // no copy to mix from (a stream, too long a buffer, no memory).
  bool PrepareCopy(uint32_t frames, unsigned channels);
  // Null until PrepareCopy has made it.
  OversampledCopy* Copy() const { return copy.load(std::memory_order_acquire); }

 private:
  std::atomic<bool> streamed{false};
  std::atomic<int> playing{0};
  std::atomic<uint32_t> writes{0};
  std::mutex copying;
  std::unique_ptr<OversampledCopy> copyStorage;
  std::atomic<OversampledCopy*> copy{nullptr};
};

}  // namespace ksound_portable
