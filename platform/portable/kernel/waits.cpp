// Handle table, waits and the busy count of tracked threads.
#include <algorithm>
#include <condition_variable>
#include <unordered_map>
#include <vector>

#include "platform/portable/diagnostics/fault_injection.h"
#include "platform/portable/diagnostics/live_objects.h"
#include "platform/portable/kernel.h"
#include "platform/portable/kernel/clock.h"
#include "platform/portable/kernel/kernel_objects.h"

namespace ksound_portable {
namespace {

// Implements waiting on kernel objects through handles and counts how many tracked threads are
// busy. WaitOn first tries to satisfy a wait at once; otherwise it lists a Waiter from its own
// stack and sleeps. SignalLocked or ExpireVirtualTimeouts then unlists that Waiter, fills in its
// result, sets done and wakes it. The handle table, the waiter list, the busy count and the
// objects' signalled state are all guarded by KernelMutex, which callers of the Locked functions
// must already hold.
struct Waiter {
  std::shared_ptr<KernelObject> objects[MAXIMUM_WAIT_OBJECTS];
  DWORD count = 0;
  bool waitAll = false;
  bool tracked = false;
  // A library thread's timeout in the manual output runs on the virtual clock.
  bool virtualTimeout = false;
  uint64_t virtualDeadline = 0;  // in virtual milliseconds
  bool done = false;
  DWORD result = WAIT_FAILED;
  std::condition_variable wake;
};

// Handle values are never reused, so a stale handle can only miss.
uintptr_t g_nextHandle = 0x1000;
std::unordered_map<uintptr_t, std::shared_ptr<KernelObject>>& Handles() {
  static std::unordered_map<uintptr_t, std::shared_ptr<KernelObject>> handles;
  return handles;
}
std::vector<Waiter*>& Waiters() {
  static std::vector<Waiter*> waiters;
  return waiters;
}

// Tracked threads that have started, have not ended and are not blocked in WaitOn.
int g_busyTrackedThreads = 0;
std::condition_variable& IdleChanged() {
  static std::condition_variable changed;
  return changed;
}
thread_local bool t_tracked = false;

void Consume(KernelObject& object) {
  if (!object.manualReset) object.signalled = false;
}

// Completes waiter when its objects allow it; true then.
bool TrySatisfyLocked(Waiter& waiter) {
  // All objects are checked before one is consumed: with the first signalled and the second not,
  // the first stays signalled for other waiters.
  if (waiter.waitAll) {
    for (DWORD i = 0; i < waiter.count; ++i)
      if (!waiter.objects[i]->signalled) return false;
    for (DWORD i = 0; i < waiter.count; ++i) Consume(*waiter.objects[i]);
    waiter.result = WAIT_OBJECT_0;
    return true;
  }
  // The lowest signalled index wins and the rest stay untouched: with objects 1 and 2 signalled,
  // the result is WAIT_OBJECT_0 + 1 and object 2 keeps its signal.
  for (DWORD i = 0; i < waiter.count; ++i) {
    if (waiter.objects[i]->signalled) {
      Consume(*waiter.objects[i]);
      waiter.result = WAIT_OBJECT_0 + i;
      return true;
    }
  }
  return false;
}

void BusyLocked(int delta) {
  g_busyTrackedThreads += delta;
  if (g_busyTrackedThreads == 0) IdleChanged().notify_all();
}

DWORD WaitOn(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds,
             const char* operation) {
  if (ShouldFail(operation, nullptr)) return WAIT_FAILED;
  if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || handles == nullptr) return WAIT_FAILED;
  // Taken before the lock, so time spent getting the mutex counts against a real timeout.
  const auto start = std::chrono::steady_clock::now();
  std::unique_lock<std::mutex> lock(KernelMutex());
  Waiter waiter;
  waiter.count = count;
  waiter.waitAll = waitAll != FALSE;
  waiter.tracked = t_tracked;
  for (DWORD i = 0; i < count; ++i) {
    waiter.objects[i] = FindHandleLocked(handles[i]);
    if (!waiter.objects[i]) return WAIT_FAILED;
  }
  if (TrySatisfyLocked(waiter)) return waiter.result;
  if (milliseconds == 0) return WAIT_TIMEOUT;
  // Library threads live in the host's time: on the virtual clock their
  // timeouts end when KSoundPortableAdvance reaches them. A host thread's
  // cannot, since a blocked host does not advance its clock.
  if (milliseconds != INFINITE && waiter.tracked && CurrentClockMode() == ClockMode::kVirtual) {
    waiter.virtualTimeout = true;
    // At virtual time 1000, a timeout of 50 ends once the clock reaches 1050.
    waiter.virtualDeadline = VirtualMilliseconds() + milliseconds;
  }
  try {
    Waiters().push_back(&waiter);
  } catch (const std::bad_alloc&) {
    return WAIT_FAILED;
  }
  // Comes after the push, so a failed allocation leaves the busy count unchanged. The lock is held
  // until the wait releases it, so no signal slips in between.
  if (waiter.tracked) BusyLocked(-1);
  if (milliseconds == INFINITE || waiter.virtualTimeout) {
    waiter.wake.wait(lock, [&] { return waiter.done; });
  } else {
    const auto deadline = start + std::chrono::milliseconds(milliseconds);
    waiter.wake.wait_until(lock, deadline, [&] { return waiter.done; });
  }
  // Holds even if the deadline passed meanwhile: a consumed signal must be reported, and the
  // waiter is already off the list.
  if (waiter.done) return waiter.result;  // the signaller counted us busy again
  auto& waiters = Waiters();
  // The list holds a pointer into this stack frame, so it must go before returning.
  waiters.erase(std::remove(waiters.begin(), waiters.end(), &waiter), waiters.end());
  if (waiter.tracked) BusyLocked(+1);
  return WAIT_TIMEOUT;
}

}  // namespace

std::mutex& KernelMutex() {
  static std::mutex mutex;
  return mutex;
}

HANDLE AddHandleLocked(const std::shared_ptr<KernelObject>& object) {
  try {
    const uintptr_t value = g_nextHandle;
    Handles().emplace(value, object);
    // Advances only after the insert succeeded; handles run 0x1000, 0x1004, 0x1008.
    g_nextHandle += 4;
    return reinterpret_cast<HANDLE>(value);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

// The returned reference keeps the object alive even if its handle is closed during a wait.
std::shared_ptr<KernelObject> FindHandleLocked(HANDLE handle) {
  auto& handles = Handles();
  const auto found = handles.find(reinterpret_cast<uintptr_t>(handle));
  if (found == handles.end()) return nullptr;
  return found->second;
}

void SignalLocked(KernelObject& object) {
  object.signalled = true;
  auto& waiters = Waiters();
  // Waiters are served in the order they were listed. An auto-reset object releases one waiter and
  // the loop stops, as Consume cleared its signal; a manual-reset object can release them all.
  for (size_t i = 0; i < waiters.size() && object.signalled;) {
    Waiter& waiter = *waiters[i];
    bool involved = false;
    for (DWORD k = 0; k < waiter.count && !involved; ++k)
      involved = waiter.objects[k].get() == &object;
    if (involved && TrySatisfyLocked(waiter)) {
      waiters.erase(waiters.begin() + static_cast<std::ptrdiff_t>(i));
      waiter.done = true;
      // Counted busy before the thread wakes, so WaitForTrackedThreadsIdle cannot see zero while a
      // released thread has yet to run.
      if (waiter.tracked) BusyLocked(+1);
      waiter.wake.notify_one();
    } else {
      ++i;
    }
  }
}

// Writes the output only when it returns true; deadlines of 250 and 100 give 100.
bool EarliestVirtualDeadline(uint64_t* millisecond) {
  std::lock_guard<std::mutex> lock(KernelMutex());
  bool any = false;
  for (const Waiter* waiter : Waiters()) {
    if (!waiter->virtualTimeout) continue;
    if (!any || waiter->virtualDeadline < *millisecond) *millisecond = waiter->virtualDeadline;
    any = true;
  }
  return any;
}

void ExpireVirtualTimeouts(uint64_t now) {
  std::lock_guard<std::mutex> lock(KernelMutex());
  auto& waiters = Waiters();
  for (size_t i = 0; i < waiters.size();) {
    Waiter& waiter = *waiters[i];
    if (waiter.virtualTimeout && waiter.virtualDeadline <= now) {
      waiters.erase(waiters.begin() + static_cast<std::ptrdiff_t>(i));
      waiter.result = WAIT_TIMEOUT;
      waiter.done = true;
      // Needs no check of tracked, since WaitOn sets virtualTimeout for tracked waiters only.
      BusyLocked(+1);
      waiter.wake.notify_one();
    } else {
      ++i;
    }
  }
}

// Must run on the thread concerned, before its first wait, because WaitOn reads the flag of the
// calling thread.
void MarkCurrentThreadTracked() { t_tracked = true; }

void NoteTrackedThreadStartingLocked() { BusyLocked(+1); }

void NoteTrackedThreadEndedLocked() { BusyLocked(-1); }

// Returns true at once when no tracked thread is busy, and false if some still are at the
// deadline.
bool WaitForTrackedThreadsIdle(std::chrono::steady_clock::time_point deadline) {
  std::unique_lock<std::mutex> lock(KernelMutex());
  return IdleChanged().wait_until(lock, deadline, [] { return g_busyTrackedThreads <= 0; });
}

}  // namespace ksound_portable

using namespace ksound_portable;

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
  return WaitOn(1, &handle, FALSE, milliseconds, "WaitForSingleObject");
}

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds) {
  return WaitOn(count, handles, waitAll, milliseconds, "WaitForMultipleObjects");
}

BOOL CloseHandle(HANDLE handle) {
  // Declared outside the locked block so that a last reference is dropped after unlocking:
  // destroying a PosixThread may join it, which should not hold up the kernel lock.
  std::shared_ptr<KernelObject> object;
  {
    std::lock_guard<std::mutex> lock(KernelMutex());
    auto& handles = Handles();
    const auto found = handles.find(reinterpret_cast<uintptr_t>(handle));
    if (found == handles.end()) return FALSE;
    object = std::move(found->second);
    handles.erase(found);
    if (object->kind == KernelObjectKind::kEvent) {
      LiveCounters().events.fetch_sub(1);
    } else {
      auto& thread = static_cast<ThreadObject&>(*object);
      thread.handleOpen = false;
      // Covers a thread that failed to start: _beginthreadex clears running first, and
      // ~PosixThread returns early without counting. Otherwise RunThread counts it down if the
      // handle closed first, or ~PosixThread does after the join.
      if (!thread.running) LiveCounters().threads.fetch_sub(1);
    }
  }
  // A waiter still holds its own reference; the object goes with the last one.
  return TRUE;
}
