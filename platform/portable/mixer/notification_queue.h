// Events a mix passed, kept in the order they were passed, to be signalled
// once no mixer lock is held. Fixed capacity: the mix path allocates nothing.
#pragma once

#include <cstddef>

#include "platform/portable/kernel.h"

namespace ksound_portable {

class NotificationQueue {
 public:
  void Push(HANDLE event) {
    // Signalling an event twice in a row is signalling it once.
    if (count > 0 && events[count - 1] == event) return;
    if (count < kCapacity)
      events[count++] = event;
    else
      SetEvent(event);  // too many for one mix: out of order, but not lost
  }
  size_t Count() const { return count; }
  HANDLE At(size_t index) const { return events[index]; }
  void Clear() { count = 0; }

 private:
  static constexpr size_t kCapacity = 512;
  HANDLE events[kCapacity];
  size_t count = 0;
};

}  // namespace ksound_portable
