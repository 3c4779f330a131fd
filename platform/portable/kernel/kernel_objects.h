// The objects behind portable HANDLEs: events and threads, one table of
// handles and one mutex for all waits, so that a wait on several objects sees
// a consistent picture and a signal hands an object to exactly the waiters it
// satisfies.
#pragma once

#include <chrono>
#include <memory>
#include <mutex>

#include "platform/portable/win32_types.h"

namespace ksound_portable {

enum class KernelObjectKind { kEvent, kThread };

struct KernelObject {
  explicit KernelObject(KernelObjectKind objectKind, bool isManualReset)
      : kind(objectKind), manualReset(isManualReset) {}
  virtual ~KernelObject() = default;

  const KernelObjectKind kind;
  const bool manualReset;  // false: a satisfied wait takes the signal away
  bool signalled = false;  // guarded by KernelMutex()
};

struct ThreadObject : KernelObject {
  ThreadObject() : KernelObject(KernelObjectKind::kThread, true) {}
  // Both guarded by KernelMutex(); the thread counts as live while either
  // holds. running lasts until the thread is joined (or, with its handle
  // closed early, until it ends).
  bool handleOpen = true;
  bool running = true;
};

std::mutex& KernelMutex();

// Enters object in the handle table; 0 when memory runs out.
HANDLE AddHandleLocked(const std::shared_ptr<KernelObject>& object);
// The object behind handle, or null for a handle that is not open.
std::shared_ptr<KernelObject> FindHandleLocked(HANDLE handle);

// Marks object signalled and completes the waits it satisfies, in the order
// they began.
void SignalLocked(KernelObject& object);

// Threads started by _beginthreadex count as busy except while they block in
// a wait; KSoundPortableAdvance waits for all of them to be idle.
void MarkCurrentThreadTracked();
void NoteTrackedThreadStartingLocked();
void NoteTrackedThreadEndedLocked();
// The soonest virtual deadline of a library thread's timed wait; false for none.
bool EarliestVirtualDeadline(uint64_t* millisecond);
// Ends, as timed out, the waits whose virtual deadline is now or earlier; their
// threads count as busy again.
void ExpireVirtualTimeouts(uint64_t now);
// False when the deadline came first.
bool WaitForTrackedThreadsIdle(std::chrono::steady_clock::time_point deadline);

}  // namespace ksound_portable
