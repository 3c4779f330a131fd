/*
 * Keeps the failures that SetFault arms and lets ShouldFail spend one for each matching call. One
 * mutex guards the list, and g_activeFaults, changed only under it, holds the list's length, so an
 * unarmed call costs one atomic load.
 */
#include "platform/portable/diagnostics/fault_injection.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace ksound_portable {
namespace {

struct Fault {
  std::string operation;
  int remaining;
  HRESULT code;
};

std::mutex g_faultsMutex;
std::vector<Fault> g_faults;
// Lets every call skip the mutex while no test has set a fault.
std::atomic<int> g_activeFaults{0};

}  // namespace

bool ShouldFail(const char* operation, HRESULT* code) {
  if (g_activeFaults.load(std::memory_order_acquire) == 0) return false;
  std::lock_guard<std::mutex> lock(g_faultsMutex);
  for (auto it = g_faults.begin(); it != g_faults.end(); ++it) {
    if (it->operation != operation) continue;
    if (code != nullptr) *code = it->code;
    // With a count of 2, the first match leaves 1, the second reaches 0 and drops the entry, and a
    // third call no longer fails.
    if (--it->remaining <= 0) {
      g_faults.erase(it);
      g_activeFaults.fetch_sub(1, std::memory_order_release);
    }
    return true;
  }
  return false;
}

void SetFault(const char* operation, int count, HRESULT code) {
  if (operation == nullptr || count <= 0) return;
  std::lock_guard<std::mutex> lock(g_faultsMutex);
  try {
    // Arming a name again replaces its count and code, so g_activeFaults must not rise here.
    for (Fault& fault : g_faults) {
      if (fault.operation == operation) {
        fault.remaining = count;
        fault.code = code;
        return;
      }
    }
    g_faults.push_back(Fault{operation, count, code});
    g_activeFaults.fetch_add(1, std::memory_order_release);
  } catch (const std::bad_alloc&) {
  }
}

void ClearAllFaults() {
  std::lock_guard<std::mutex> lock(g_faultsMutex);
  g_faults.clear();
  g_activeFaults.store(0, std::memory_order_release);
}

}  // namespace ksound_portable
