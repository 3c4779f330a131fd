// A buffer's frames at twice their rate, made through the sharp filter of
// OversamplingTable once for all the plays of a buffer whose samples do not
// change while it plays, instead of at every mix: what is left to do in
// real time is the short filter of OversampledCopyTable. One plane of floats
// per channel, two frames of the copy per source frame, as the looping
// buffer sounds (its end leading into its start); made in blocks as voices
// first read them, by the mixing thread of the buffer's device, which alone
// reads and fills it.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

namespace ksound_portable {

class OversampledCopy {
 public:
  // Source frames per block.
  static constexpr uint32_t kBlockFrames = 256;
  // The largest copy made (for the longest buffers the voices read the
  // source directly instead): 64 MiB.
  static constexpr uint64_t kMostBytes = uint64_t{64} << 20;

  // Null when memory runs out or the copy would be larger than kMostBytes.
  static std::unique_ptr<OversampledCopy> Create(uint32_t frames, unsigned channels,
                                                 uint32_t writes);

  // Frames of the copy per channel.
  uint64_t Length() const { return length; }
  float* Plane(unsigned channel) { return frames.get() + channel * length; }
  uint32_t Blocks() const { return blocks; }
  bool Ready(uint32_t block) const { return ready[block] != 0; }
  void SetReady(uint32_t block) { ready[block] = 1; }
  // Forgets every block made when the samples have been written since.
  void Follow(uint32_t sampleWrites);

 private:
  OversampledCopy(std::unique_ptr<float[]> frames, std::unique_ptr<uint8_t[]> ready,
                  uint64_t length, uint32_t blocks, uint32_t writes);

  const std::unique_ptr<float[]> frames;
  const uint64_t length;
  const std::unique_ptr<uint8_t[]> ready;
  const uint32_t blocks;
  uint32_t seenWrites;
};

}  // namespace ksound_portable
