// _beginthreadex on POSIX threads: the requested stack size is honoured and
// the thread's handle becomes signalled when it ends.
//
// A library that may be unloaded must have no thread of its own left once its
// last object is gone, and a signalled handle only says that the thread has
// finished its work: it still runs the end of RunThread and the C library's
// thread exit. So threads are joinable, and the one who closes the last
// handle of a thread that has ended joins it. Only a thread whose handle is
// closed while it still runs is detached, by itself as it ends (nobody is
// waiting for it then).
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

struct PosixThread final : ThreadObject {
  ~PosixThread() override {
    if (!started) return;
    // The last reference goes on the thread itself only when its handle was
    // closed before it ended (RunThread drops its own under the kernel lock
    // after signalling, so otherwise the handle's holder is the last).
    if (pthread_equal(pthread_self(), id)) {
      pthread_detach(id);
      return;
    }
    pthread_join(id, nullptr);
    // Counted live until now: until the join the thread may still run.
    LiveCounters().threads.fetch_sub(1);
  }

  pthread_t id{};
  bool started = false;  // set once, before the thread can end
};

struct ThreadStart {
  std::shared_ptr<PosixThread> thread;
  unsigned (*start)(void*);
  void* argument;
};

std::atomic<unsigned> g_nextThreadId{1};

void* RunThread(void* raw) {
  ThreadStart* startRecord = static_cast<ThreadStart*>(raw);
  std::shared_ptr<PosixThread> thread = std::move(startRecord->thread);
  unsigned (*start)(void*) = startRecord->start;
  void* argument = startRecord->argument;
  delete startRecord;

  MarkCurrentThreadTracked();
  start(argument);

  std::lock_guard<std::mutex> lock(KernelMutex());
  if (!thread->handleOpen) {
    // Nobody can join this thread any more: it counts as gone now.
    thread->running = false;
    LiveCounters().threads.fetch_sub(1);
  }
  SignalLocked(*thread);
  NoteTrackedThreadEndedLocked();
  // Under the lock, so that CloseHandle, which takes the object out of the
  // table under the same lock, always finds itself the last holder once the
  // handle is signalled.
  thread.reset();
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
    startRecord = new ThreadStart{std::make_shared<PosixThread>(), start, argument};
  } catch (const std::bad_alloc&) {
    return 0;
  }
  std::shared_ptr<PosixThread> thread = startRecord->thread;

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
    if (stackSize == 0 || pthread_attr_setstacksize(&attributes, StackSizeFor(stackSize)) == 0) {
      // The thread may end before pthread_create returns; the kernel lock
      // keeps it from dropping its reference before id and started are set.
      std::lock_guard<std::mutex> lock(KernelMutex());
      started = pthread_create(&thread->id, &attributes, RunThread, startRecord) == 0;
      thread->started = started;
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
