// _beginthreadex on POSIX threads: the requested stack size is honoured and
// the thread's handle becomes signalled when it ends.
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <climits>

#include "platform/portable/diagnostics/fault_injection.h"
#include "platform/portable/diagnostics/live_objects.h"
#include "platform/portable/kernel.h"
#include "platform/portable/kernel/kernel_objects.h"

using namespace ksound_portable;

namespace {

struct ThreadStart {
  std::shared_ptr<ThreadObject> thread;
  unsigned (*start)(void*);
  void* argument;
};

std::atomic<unsigned> g_nextThreadId{1};

void* RunThread(void* raw) {
  ThreadStart* startRecord = static_cast<ThreadStart*>(raw);
  std::shared_ptr<ThreadObject> thread = std::move(startRecord->thread);
  unsigned (*start)(void*) = startRecord->start;
  void* argument = startRecord->argument;
  delete startRecord;

  MarkCurrentThreadTracked();
  start(argument);

  std::lock_guard<std::mutex> lock(KernelMutex());
  thread->running = false;
  if (!thread->handleOpen) LiveCounters().threads.fetch_sub(1);
  SignalLocked(*thread);
  NoteTrackedThreadEndedLocked();
  return nullptr;
}

size_t StackSizeFor(unsigned requested) {
  const long page = sysconf(_SC_PAGESIZE);
  const size_t pageSize = page > 0 ? static_cast<size_t>(page) : 4096;
  size_t size = requested;
  if (size < static_cast<size_t>(PTHREAD_STACK_MIN)) size = PTHREAD_STACK_MIN;
  return (size + pageSize - 1) / pageSize * pageSize;
}

}  // namespace

uintptr_t _beginthreadex(void*, unsigned stackSize, unsigned (*start)(void*), void* argument,
                         unsigned initFlag, unsigned* threadId) {
  // Suspended creation is not offered: nothing here resumes threads.
  if (start == nullptr || initFlag != 0) return 0;
  if (ShouldFail("_beginthreadex", nullptr)) return 0;

  ThreadStart* startRecord = nullptr;
  try {
    startRecord = new ThreadStart{std::make_shared<ThreadObject>(), start, argument};
  } catch (const std::bad_alloc&) {
    return 0;
  }
  std::shared_ptr<ThreadObject> thread = startRecord->thread;

  HANDLE handle;
  {
    std::lock_guard<std::mutex> lock(KernelMutex());
    handle = AddHandleLocked(thread);
    if (handle == nullptr) {
      delete startRecord;
      return 0;
    }
    LiveCounters().threads.fetch_add(1);
    // Busy from before it runs, so an Advance cannot miss a thread just started.
    NoteTrackedThreadStartingLocked();
  }

  pthread_attr_t attributes;
  bool started = false;
  if (pthread_attr_init(&attributes) == 0) {
    pthread_t id;
    if (stackSize == 0 || pthread_attr_setstacksize(&attributes, StackSizeFor(stackSize)) == 0) {
      pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
      started = pthread_create(&id, &attributes, RunThread, startRecord) == 0;
    }
    pthread_attr_destroy(&attributes);
  }
  if (!started) {
    delete startRecord;
    {
      std::lock_guard<std::mutex> lock(KernelMutex());
      thread->running = false;
      NoteTrackedThreadEndedLocked();
    }
    CloseHandle(handle);
    return 0;
  }
  if (threadId != nullptr) *threadId = g_nextThreadId.fetch_add(1);
  return reinterpret_cast<uintptr_t>(handle);
}
