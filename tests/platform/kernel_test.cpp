// Kernel stand-ins: events and waits, threads and their handles, interlocked
// counts, the clock in real and virtual time, window state, critical sections.
#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform_fixture.h"

namespace platform_test {
namespace {

class KernelTest : public PlatformTest {};

HANDLE AutoEvent(BOOL initial = FALSE) { return CreateEventW(nullptr, FALSE, initial, nullptr); }
HANDLE ManualEvent(BOOL initial = FALSE) { return CreateEventW(nullptr, TRUE, initial, nullptr); }

// Starts f on a thread of our own (one the platform does not track).
template <typename F>
std::thread Start(F f) {
  return std::thread(f);
}

TEST_F(KernelTest, AutoResetEventsReleaseOneWaitPerSignal) {
  HANDLE event = AutoEvent(TRUE);
  ASSERT_NE(event, nullptr);
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0) << "created signalled";
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT) << "the wait took the signal";
  EXPECT_TRUE(SetEvent(event));
  EXPECT_TRUE(SetEvent(event));
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT) << "two signals are one";
  SetEvent(event);
  EXPECT_TRUE(ResetEvent(event));
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);

  // Two waiters, one signal: exactly one wakes.
  std::atomic<int> woken{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 2; ++i)
    waiters.push_back(Start([&] {
      if (WaitForSingleObject(event, 2000) == WAIT_OBJECT_0) woken.fetch_add(1);
    }));
  SetEvent(event);
  for (int i = 0; i < 1000 && woken.load() == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(woken.load(), 1);
  SetEvent(event);
  for (std::thread& waiter : waiters) waiter.join();
  EXPECT_EQ(woken.load(), 2);
  EXPECT_TRUE(CloseHandle(event));
}

TEST_F(KernelTest, ManualResetEventsStaySignalledForEveryWaiter) {
  HANDLE event = ManualEvent();
  std::atomic<int> woken{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 3; ++i)
    waiters.push_back(Start([&] {
      if (WaitForSingleObject(event, INFINITE) == WAIT_OBJECT_0) woken.fetch_add(1);
    }));
  SetEvent(event);
  for (std::thread& waiter : waiters) waiter.join();
  EXPECT_EQ(woken.load(), 3);
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
  ResetEvent(event);
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
  CloseHandle(event);
}

TEST_F(KernelTest, WaitAnyGivesTheLowestSignalledIndex) {
  HANDLE events[3] = {AutoEvent(), AutoEvent(), ManualEvent()};
  EXPECT_EQ(WaitForMultipleObjects(3, events, FALSE, 0), WAIT_TIMEOUT);
  SetEvent(events[2]);
  SetEvent(events[1]);
  EXPECT_EQ(WaitForMultipleObjects(3, events, FALSE, 0), WAIT_OBJECT_0 + 1);
  EXPECT_EQ(WaitForMultipleObjects(3, events, FALSE, 0), WAIT_OBJECT_0 + 2);
  EXPECT_EQ(WaitForMultipleObjects(3, events, FALSE, 0), WAIT_OBJECT_0 + 2) << "manual reset";
  SetEvent(events[0]);
  EXPECT_EQ(WaitForMultipleObjects(3, events, FALSE, 0), WAIT_OBJECT_0);

  // A blocked wait-any wakes for the one signalled, and only takes that one.
  ResetEvent(events[2]);
  DWORD result = WAIT_FAILED;
  std::thread waiter = Start([&] { result = WaitForMultipleObjects(3, events, FALSE, 5000); });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  SetEvent(events[1]);
  waiter.join();
  EXPECT_EQ(result, WAIT_OBJECT_0 + 1);
  EXPECT_EQ(WaitForMultipleObjects(3, events, FALSE, 0), WAIT_TIMEOUT);

  // Wait-all takes every auto-reset signal at once, and only when all are set.
  SetEvent(events[0]);
  EXPECT_EQ(WaitForMultipleObjects(2, events, TRUE, 0), WAIT_TIMEOUT);
  EXPECT_EQ(WaitForSingleObject(events[0], 0), WAIT_OBJECT_0) << "left as it was";
  SetEvent(events[0]);
  SetEvent(events[1]);
  EXPECT_EQ(WaitForMultipleObjects(2, events, TRUE, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForMultipleObjects(2, events, FALSE, 0), WAIT_TIMEOUT);
  for (HANDLE event : events) CloseHandle(event);
}

TEST_F(KernelTest, TimeoutsAndBadHandles) {
  HANDLE event = AutoEvent();
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(WaitForSingleObject(event, 40), WAIT_TIMEOUT);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(40));

  HANDLE many[MAXIMUM_WAIT_OBJECTS + 1];
  for (HANDLE& h : many) h = event;
  EXPECT_EQ(WaitForMultipleObjects(0, many, FALSE, 0), WAIT_FAILED);
  EXPECT_EQ(WaitForMultipleObjects(MAXIMUM_WAIT_OBJECTS + 1, many, FALSE, 0), WAIT_FAILED);
  EXPECT_EQ(WaitForMultipleObjects(MAXIMUM_WAIT_OBJECTS, many, FALSE, 0), WAIT_TIMEOUT);
  EXPECT_EQ(WaitForMultipleObjects(1, nullptr, FALSE, 0), WAIT_FAILED);

  EXPECT_TRUE(CloseHandle(event));
  EXPECT_FALSE(CloseHandle(event)) << "closed already";
  EXPECT_FALSE(SetEvent(event));
  EXPECT_FALSE(ResetEvent(event));
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_FAILED);
  EXPECT_FALSE(CloseHandle(nullptr));
  EXPECT_EQ(CreateEventW(nullptr, FALSE, FALSE, u"named"), nullptr)
      << "named events are not offered";
}

struct StackProbe {
  size_t stackSize = 0;
  bool touched = false;
};

unsigned ProbeStack(void* raw) {
  StackProbe& probe = *static_cast<StackProbe*>(raw);
  pthread_attr_t attributes;
  if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
    pthread_attr_getstacksize(&attributes, &probe.stackSize);
    pthread_attr_destroy(&attributes);
  }
  // Much of the stack asked for is there to use (the C library keeps each
  // thread's static TLS at its top; sanitizers make that large).
  volatile char block[96 * 1024];
  for (size_t i = 0; i < sizeof block; i += 512) block[i] = static_cast<char>(i);
  probe.touched = block[512] == static_cast<char>(512);
  return 7;
}

TEST_F(KernelTest, ThreadsGetTheirStackAndSignalTheirHandleWhenTheyEnd) {
  StackProbe probe;
  unsigned id = 0;
  HANDLE thread =
      reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0x40000, &ProbeStack, &probe, 0, &id));
  ASSERT_NE(thread, nullptr);
  EXPECT_NE(id, 0u);
  EXPECT_EQ(WaitForSingleObject(thread, 5000), WAIT_OBJECT_0);
  EXPECT_GE(probe.stackSize, 0x40000u);
  EXPECT_TRUE(probe.touched);
  EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_OBJECT_0) << "stays signalled";
  EXPECT_EQ(ksound_test::CountLiveObjects().threads, baseline.threads + 1)
      << "until its handle closes";
  EXPECT_TRUE(CloseHandle(thread));
  EXPECT_EQ(ksound_test::CountLiveObjects().threads, baseline.threads);

  EXPECT_EQ(_beginthreadex(nullptr, 0, nullptr, nullptr, 0, nullptr), 0u);
  EXPECT_EQ(_beginthreadex(nullptr, 0, &ProbeStack, &probe, 4 /* suspended */, nullptr), 0u);
}

unsigned WaitForRelease(void* raw) {
  WaitForSingleObject(static_cast<HANDLE>(raw), INFINITE);
  return 0;
}

TEST_F(KernelTest, AThreadCountsAsLiveUntilItEndsAndItsHandleIsClosed) {
  HANDLE release = ManualEvent();
  HANDLE thread =
      reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, &WaitForRelease, release, 0, nullptr));
  ASSERT_NE(thread, nullptr);
  EXPECT_EQ(WaitForSingleObject(thread, 20), WAIT_TIMEOUT);
  CloseHandle(thread);
  EXPECT_EQ(ksound_test::CountLiveObjects().threads, baseline.threads + 1) << "still running";
  SetEvent(release);
  for (int i = 0; i < 500 && ksound_test::CountLiveObjects().threads != baseline.threads; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  EXPECT_EQ(ksound_test::CountLiveObjects().threads, baseline.threads);
  CloseHandle(release);
}

// Counts the threads that have run their thread-local destructors, the last
// thing a thread does before the C library lets it go.
std::atomic<int> g_threadsGone{0};
struct LeavesLast {
  ~LeavesLast() {
    // Slow to leave, so that a thread not waited for would still be here.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    g_threadsGone.fetch_add(1);
  }
  void Touch() {}
};
unsigned WINAPI LeaveSlowly(void*) {
  thread_local LeavesLast last;
  last.Touch();
  return 0;
}

TEST_F(KernelTest, AThreadHasLeftEntirelyOnceItsEndedHandleIsClosed) {
  // The host may unload the library once its last object is gone: by then
  // no thread of the library may still be running its code.
  g_threadsGone.store(0);
  for (int i = 0; i < 40; ++i) {
    HANDLE thread =
        reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, &LeaveSlowly, nullptr, 0, nullptr));
    ASSERT_NE(thread, nullptr);
    ASSERT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
    CloseHandle(thread);
    ASSERT_EQ(g_threadsGone.load(), i + 1) << "thread " << i << " was still leaving";
    ASSERT_EQ(ksound_test::CountLiveObjects().threads, baseline.threads);
  }
}

TEST_F(KernelTest, InterlockedCountsAreExactAcrossThreads) {
  volatile LONG count = 0;
  EXPECT_EQ(InterlockedIncrement(&count), 1);
  EXPECT_EQ(InterlockedDecrement(&count), 0);
  EXPECT_EQ(InterlockedDecrement(&count), -1);
  InterlockedIncrement(&count);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.push_back(Start([&] {
      for (int i = 0; i < 20000; ++i) {
        InterlockedIncrement(&count);
        if (i % 2 == 0) InterlockedDecrement(&count);
      }
    }));
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(count, 4 * 10000);
}

TEST_F(KernelTest, VirtualClockMovesOnlyWithTheMixedFrames) {
  EXPECT_EQ(timeGetTime(), 0u);
  std::this_thread::sleep_for(std::chrono::milliseconds(15));
  EXPECT_EQ(timeGetTime(), 0u) << "real time does not count";
  KSoundPortableAdvance(22050);
  EXPECT_EQ(timeGetTime(), 1000u) << "no device: frames of 22050 Hz";
  // Fractions of a millisecond add up exactly: 22 frames are 0.998 ms.
  for (int i = 0; i < 22; ++i) KSoundPortableAdvance(1);
  EXPECT_EQ(timeGetTime(), 1000u);
  KSoundPortableAdvance(1);
  EXPECT_EQ(timeGetTime(), 1001u);

  // Frames of the primary format, whatever the rate of the mix.
  setenv("KSOUND_OUTPUT", "manual@48000", 1);
  ksound_test::ResetPlatform();
  OpenDevice(Pcm(44100, 2, 16));
  KSoundPortableAdvance(44100 * 3);
  EXPECT_EQ(timeGetTime(), 3000u) << "frames of the primary format";
  for (int i = 0; i < 44; ++i) KSoundPortableAdvance(1);
  EXPECT_EQ(timeGetTime(), 3000u) << "44 frames are 0.998 ms";
  KSoundPortableAdvance(1);
  EXPECT_EQ(timeGetTime(), 3001u);

  ksound_test::ResetPlatform();
  EXPECT_EQ(timeGetTime(), 0u);
}

TEST_F(KernelTest, RealClockOutsideTheManualOutput) {
  // The clock goes with the output a device chooses.
  setenv("KSOUND_OUTPUT", "null", 1);
  OpenDevice();
  const DWORD before = timeGetTime();
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  const DWORD elapsed = timeGetTime() - before;
  EXPECT_GE(elapsed, 29u);
  EXPECT_LT(elapsed, 5000u);
  KSoundPortableAdvance(22050);  // does nothing here
  EXPECT_LT(timeGetTime() - before, 5000u);
}

// The environment is read when a device chooses its output, not at each
// reading of the clock: a later change counts from the next device on.
TEST_F(KernelTest, TheClockIsChosenWithTheOutput) {
  OpenDevice();
  setenv("KSOUND_OUTPUT", "null", 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(15));
  EXPECT_EQ(timeGetTime(), 0u) << "still the manual output's virtual clock";
  KSoundPortableAdvance(22050);
  EXPECT_EQ(timeGetTime(), 1000u);
  ReleaseAll();

  OpenDevice();
  const DWORD before = timeGetTime();
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_GE(timeGetTime() - before, 29u) << "the null output's real clock";
}

TEST_F(KernelTest, WindowsAreMinimisedOnlyWhenTheHostSaysSo) {
  HWND other = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x1234));
  EXPECT_FALSE(IsIconic(window));
  KSoundPortableSetWindowMinimised(window, 1);
  EXPECT_TRUE(IsIconic(window));
  EXPECT_FALSE(IsIconic(other));
  KSoundPortableSetWindowMinimised(window, 0);
  EXPECT_FALSE(IsIconic(window));
  KSoundPortableSetWindowMinimised(other, 1);
  ksound_test::ResetPlatform();
  EXPECT_FALSE(IsIconic(other));
}

TEST_F(KernelTest, CriticalSectionsAreReentrantAndExclusive) {
  CRITICAL_SECTION section;
  InitializeCriticalSection(&section);
  EnterCriticalSection(&section);
  EnterCriticalSection(&section);
  LeaveCriticalSection(&section);
  LeaveCriticalSection(&section);
  int shared = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.push_back(Start([&] {
      for (int i = 0; i < 10000; ++i) {
        EnterCriticalSection(&section);
        ++shared;
        LeaveCriticalSection(&section);
      }
    }));
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(shared, 40000);
  DeleteCriticalSection(&section);
}

}  // namespace
}  // namespace platform_test

namespace platform_test {
namespace {

// A library thread that waits with a timeout and notes the virtual time at
// which the wait ended.
struct TimedWaiter {
  HANDLE event = nullptr;
  DWORD timeout = 0;
  std::atomic<DWORD> result{WAIT_FAILED};
  std::atomic<DWORD> endedAt{0};
  std::atomic<bool> ended{false};

  static unsigned Run(void* raw) {
    TimedWaiter& self = *static_cast<TimedWaiter*>(raw);
    self.result.store(WaitForSingleObject(self.event, self.timeout));
    self.endedAt.store(timeGetTime());
    self.ended.store(true);
    return 0;
  }
};

TEST_F(KernelTest, ALibraryThreadsTimeoutRunsOnTheVirtualClock) {
  TimedWaiter waiter;
  waiter.event = AutoEvent();
  waiter.timeout = 100;
  HANDLE thread =
      reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, &TimedWaiter::Run, &waiter, 0, nullptr));
  ASSERT_NE(thread, nullptr);
  KSoundPortableAdvance(0);  // returns once the thread is in its wait
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  EXPECT_FALSE(waiter.ended.load()) << "real time does not end it";
  KSoundPortableAdvance(22050 * 99 / 1000);
  EXPECT_FALSE(waiter.ended.load()) << "99 virtual milliseconds";
  // One Advance far past the deadline: the clock stops at it for the thread.
  KSoundPortableAdvance(22050);
  EXPECT_TRUE(waiter.ended.load()) << "the Advance waited for it";
  EXPECT_EQ(waiter.result.load(), static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_EQ(waiter.endedAt.load(), 100u);
  EXPECT_EQ(WaitForSingleObject(thread, 5000), WAIT_OBJECT_0);
  CloseHandle(thread);

  // A signal before the deadline ends it as usual.
  TimedWaiter signalled;
  signalled.event = waiter.event;
  signalled.timeout = 1000;
  thread = reinterpret_cast<HANDLE>(
      _beginthreadex(nullptr, 0, &TimedWaiter::Run, &signalled, 0, nullptr));
  KSoundPortableAdvance(2205);
  const DWORD now = timeGetTime();
  SetEvent(waiter.event);
  EXPECT_EQ(WaitForSingleObject(thread, 5000), WAIT_OBJECT_0);
  EXPECT_EQ(signalled.result.load(), WAIT_OBJECT_0);
  EXPECT_EQ(signalled.endedAt.load(), now);
  CloseHandle(thread);
  CloseHandle(waiter.event);
}

}  // namespace
}  // namespace platform_test
