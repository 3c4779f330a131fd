// Counts of the platform objects alive, so tests can prove nothing leaks.
#pragma once

#include <atomic>

namespace ksound_portable {

struct LiveObjectCounters {
  std::atomic<int> devices{0};
  std::atomic<int> buffers{0};
  std::atomic<int> notifies{0};
  std::atomic<int> events{0};
  std::atomic<int> threads{0};
  // Not a count of live objects: every output opened since the process
  // started, so tests can see that a device opens its output once.
  std::atomic<int> outputOpens{0};
};

LiveObjectCounters& LiveCounters();

}  // namespace ksound_portable
