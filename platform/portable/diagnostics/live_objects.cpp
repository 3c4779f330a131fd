/*
 * Hands out one process-wide set of counters, built on first use.
 */
#include "platform/portable/diagnostics/live_objects.h"

namespace ksound_portable {

LiveObjectCounters& LiveCounters() {
  static LiveObjectCounters counters;
  return counters;
}

}  // namespace ksound_portable
