// The portable critical section: a recursive mutex built in place inside the
// caller's record, so that entering and leaving never allocate.
#include <mutex>
#include <new>

#include "platform/portable/kernel.h"

namespace {

static_assert(sizeof(std::recursive_mutex) <= sizeof(CRITICAL_SECTION::storage),
              "the mutex fits the record");
static_assert(alignof(std::recursive_mutex) <= alignof(CRITICAL_SECTION),
              "the record is aligned for the mutex");

std::recursive_mutex& MutexOf(LPCRITICAL_SECTION section) {
  return *std::launder(reinterpret_cast<std::recursive_mutex*>(section->storage));
}

}  // namespace

void InitializeCriticalSection(LPCRITICAL_SECTION section) {
  new (section->storage) std::recursive_mutex();
}

void EnterCriticalSection(LPCRITICAL_SECTION section) { MutexOf(section).lock(); }

void LeaveCriticalSection(LPCRITICAL_SECTION section) { MutexOf(section).unlock(); }

void DeleteCriticalSection(LPCRITICAL_SECTION section) { MutexOf(section).~recursive_mutex(); }
