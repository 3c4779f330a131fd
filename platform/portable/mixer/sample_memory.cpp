/*
 * Creates a memory's doubled-rate copy under a lock, once for all its voices; mixing fills its
 * blocks later.
 */
#include "platform/portable/mixer/sample_memory.h"

#include "platform/portable/mixer/filter_tables.h"

namespace ksound_portable {

bool SampleMemory::PrepareCopy(uint32_t frames, unsigned channels) {
  if (Streamed()) return false;
  if (Copy() != nullptr) return true;
  if (OversamplingTable() == nullptr || OversampledTable() == nullptr) return false;
  std::lock_guard<std::mutex> lock(copying);
  // Checked again because another thread may have made it during the wait; after a failed Create
  // the next call retries.
  if (!copyStorage) {
    copyStorage = OversampledCopy::Create(frames, channels, Writes());
    // Pairs with the acquire in Copy(), so the lock-free mixer sees a fully built object.
    copy.store(copyStorage.get(), std::memory_order_release);
  }
  return copyStorage != nullptr;
}

}  // namespace ksound_portable
