// The reference count of one COM object.
#pragma once

#include <atomic>

#include "ksound/com.h"

namespace ksound_portable {

class RefCount {
 public:
  ULONG Add() { return count_.fetch_add(1, std::memory_order_relaxed) + 1; }
  // The count after the release; the caller deletes the object at 0.
  ULONG Drop() { return count_.fetch_sub(1, std::memory_order_acq_rel) - 1; }
  // Adds a reference unless the object is already on its way out.
  bool TryAdd() {
    ULONG current = count_.load(std::memory_order_relaxed);
    while (current != 0)
      if (count_.compare_exchange_weak(current, current + 1, std::memory_order_relaxed)) return true;
    return false;
  }

 private:
  std::atomic<ULONG> count_{1};
};

}  // namespace ksound_portable
