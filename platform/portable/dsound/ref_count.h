// The reference count of one COM object.
#pragma once

#include <atomic>

#include "ksound/com.h"

namespace ksound_portable {

class RefCount {
 public:
  ULONG Add() { return count.fetch_add(1, std::memory_order_relaxed) + 1; }
  // The count after the release; the caller deletes the object at 0.
  ULONG Drop() { return count.fetch_sub(1, std::memory_order_acq_rel) - 1; }

 private:
  std::atomic<ULONG> count{1};
};

}  // namespace ksound_portable
