/*
 * Allocates the double-rate planes with one ready flag per block, and drops all the flags once the
 * write count handed to Follow differs from the last seen.
 */
#include "platform/portable/mixer/oversampled_copy.h"

#include <cstring>
#include <new>

namespace ksound_portable {

std::unique_ptr<OversampledCopy> OversampledCopy::Create(uint32_t sourceFrames, unsigned channels,
                                                         uint32_t writes) {
  const uint64_t floats = uint64_t{sourceFrames} * 2 * channels;
  if (floats * sizeof(float) > kMostBytes) return nullptr;
  // Rounds up so that a partial last block has its own flag: 257 frames take 2 blocks.
  const uint32_t blockCount = (sourceFrames + kBlockFrames - 1) / kBlockFrames;
  std::unique_ptr<float[]> frames(new (std::nothrow) float[floats]);
  // The trailing () zeroes the flags, so no block counts as ready while its floats are
  // uninitialised.
  std::unique_ptr<uint8_t[]> ready(new (std::nothrow) uint8_t[blockCount]());
  if (!frames || !ready) return nullptr;
  return std::unique_ptr<OversampledCopy>(new (std::nothrow) OversampledCopy(
      std::move(frames), std::move(ready), uint64_t{sourceFrames} * 2, blockCount, writes));
}

OversampledCopy::OversampledCopy(std::unique_ptr<float[]> frames, std::unique_ptr<uint8_t[]> ready,
                                 uint64_t length, uint32_t blocks, uint32_t writes)
    : frames(std::move(frames)),
      length(length),
      ready(std::move(ready)),
      blocks(blocks),
      seenWrites(writes) {}

void OversampledCopy::Follow(uint32_t sampleWrites) {
  if (sampleWrites == seenWrites) return;
  // Only the flags are reset; the old floats stay in place until overwritten.
  std::memset(ready.get(), 0, blocks);
  seenWrites = sampleWrites;
}

}  // namespace ksound_portable
