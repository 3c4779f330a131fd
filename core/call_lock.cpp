#include "core/call_lock.h"

#include "platform/platform.h"

namespace ksound {

namespace {

// Made on first use and never deleted: a game may release its last object
// from a destructor of its own that runs after this file's would have.
CRITICAL_SECTION& Section() {
  static CRITICAL_SECTION* const section = [] {
    static CRITICAL_SECTION storage;
    InitializeCriticalSection(&storage);
    return &storage;
  }();
  return *section;
}

}  // namespace

CallLock::CallLock() { EnterCriticalSection(&Section()); }

CallLock::~CallLock() { LeaveCriticalSection(&Section()); }

CallUnlock::CallUnlock() { LeaveCriticalSection(&Section()); }

CallUnlock::~CallUnlock() { EnterCriticalSection(&Section()); }

}  // namespace ksound
