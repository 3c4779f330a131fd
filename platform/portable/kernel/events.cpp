/*
 * Creates, sets and resets events, each reached through a handle looked up in the shared table
 * under the one kernel mutex.
 */
#include "platform/portable/diagnostics/fault_injection.h"
#include "platform/portable/diagnostics/live_objects.h"
#include "platform/portable/kernel.h"
#include "platform/portable/kernel/kernel_objects.h"

using namespace ksound_portable;

HANDLE CreateEventW(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, LPCWSTR name) {
  // Named events would be shared across processes; nothing here needs that.
  if (name != nullptr) return nullptr;
  if (ShouldFail("CreateEventW", nullptr)) return nullptr;
  std::shared_ptr<KernelObject> event;
  try {
    event = std::make_shared<KernelObject>(KernelObjectKind::kEvent, manualReset != FALSE);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  // No lock is needed yet: the object has no handle, so no other thread can reach it.
  event->signalled = initialState != FALSE;
  std::lock_guard<std::mutex> lock(KernelMutex());
  HANDLE handle = AddHandleLocked(event);
  // Counted only once the handle exists; if the table has no memory, the event is freed on return.
  if (handle != nullptr) LiveCounters().events.fetch_add(1);
  return handle;
}

BOOL SetEvent(HANDLE handle) {
  std::lock_guard<std::mutex> lock(KernelMutex());
  const auto object = FindHandleLocked(handle);
  // Unknown handles and thread handles are both refused.
  if (!object || object->kind != KernelObjectKind::kEvent) return FALSE;
  SignalLocked(*object);
  return TRUE;
}

BOOL ResetEvent(HANDLE handle) {
  std::lock_guard<std::mutex> lock(KernelMutex());
  const auto object = FindHandleLocked(handle);
  if (!object || object->kind != KernelObjectKind::kEvent) return FALSE;
  // Affects later waits only; those SetEvent has already completed stay completed.
  object->signalled = false;
  return TRUE;
}
