// KSoundPortableAdvance and the library threads it wakes: it returns once
// they are waiting again, however long their work takes, and gives up on a
// thread that never waits again after a bounded time.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform_fixture.h"

namespace platform_test {
namespace {

// A library thread that refills on each notification, taking its time
// (real time) before it waits again; it can hand over to a second thread.
struct Worker {
  HANDLE wake = nullptr;
  HANDLE quit = nullptr;
  HANDLE next = nullptr;  // signalled after the work, when set
  std::chrono::milliseconds work{0};
  std::atomic<int> done{0};

  static unsigned Run(void* raw) {
    Worker& self = *static_cast<Worker*>(raw);
    HANDLE handles[2] = {self.wake, self.quit};
    while (WaitForMultipleObjects(2, handles, FALSE, INFINITE) == WAIT_OBJECT_0) {
      std::this_thread::sleep_for(self.work);
      self.done.fetch_add(1);
      if (self.next != nullptr) SetEvent(self.next);
    }
    return 0;
  }
};

class AdvanceTest : public PlatformTest {
 protected:
  void SetUp() override {
    PlatformTest::SetUp();
    OpenDevice();
  }

  HANDLE StartWorker(Worker& worker) {
    worker.wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    worker.quit = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    return reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, &Worker::Run, &worker, 0, nullptr));
  }

  static void StopWorker(Worker& worker, HANDLE thread) {
    SetEvent(worker.quit);
    EXPECT_EQ(WaitForSingleObject(thread, 5000), WAIT_OBJECT_0);
    CloseHandle(thread);
    CloseHandle(worker.wake);
    CloseHandle(worker.quit);
  }

  // A looping buffer whose position at its middle signals event.
  IDirectSoundBuffer* LoopNotifyingAtTheMiddle(HANDLE event, DWORD frames) {
    const WAVEFORMATEX format = Pcm(22050, 2, 16);
    IDirectSoundBuffer* buffer =
        MakeBuffer(format, std::vector<uint8_t>(frames * 4, 0), kStreamFlags);
    IDirectSoundNotify* notify = nullptr;
    EXPECT_EQ(buffer->QueryInterface(IID_IDirectSoundNotify, reinterpret_cast<void**>(&notify)),
              S_OK);
    const DSBPOSITIONNOTIFY position{frames / 2 * 4, event};
    EXPECT_EQ(notify->SetNotificationPositions(1, &position), DS_OK);
    notify->Release();
    return buffer;
  }
};

TEST_F(AdvanceTest, ReturnsOnceTheWokenThreadsWaitAgain) {
  Worker first;
  Worker second;
  first.work = std::chrono::milliseconds(30);
  second.work = std::chrono::milliseconds(20);
  HANDLE firstThread = StartWorker(first);
  HANDLE secondThread = StartWorker(second);
  first.next = second.wake;  // the first wakes the second when it is done
  IDirectSoundBuffer* buffer = LoopNotifyingAtTheMiddle(first.wake, 2000);
  ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  for (int cycle = 1; cycle <= 4; ++cycle) {
    KSoundPortableAdvance(2000);
    EXPECT_EQ(first.done.load(), cycle);
    EXPECT_EQ(second.done.load(), cycle) << "a thread woken by a woken thread counts too";
  }
  StopWorker(first, firstThread);
  StopWorker(second, secondThread);
}

TEST_F(AdvanceTest, WaitsForAThreadJustStartedToReachItsWait) {
  Worker worker;
  worker.wake = CreateEventW(nullptr, FALSE, TRUE, nullptr);  // work at once
  worker.quit = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  worker.work = std::chrono::milliseconds(30);
  HANDLE thread =
      reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, &Worker::Run, &worker, 0, nullptr));
  KSoundPortableAdvance(0);
  EXPECT_EQ(worker.done.load(), 1);
  StopWorker(worker, thread);
}

TEST_F(AdvanceTest, GivesUpOnAThreadThatNeverWaitsAgain) {
  Worker stuck;
  stuck.work = std::chrono::milliseconds(300);
  HANDLE thread = StartWorker(stuck);
  // Waiting before the budget shrinks: a thread can take longer than the
  // budget to start (a Web Worker under node does).
  KSoundPortableAdvance(0);
  ksound_test::SetAdvanceSettleBudget(60);
  IDirectSoundBuffer* buffer = LoopNotifyingAtTheMiddle(stuck.wake, 2000);
  buffer->Play(0, 0, DSBPLAY_LOOPING);
  const auto start = std::chrono::steady_clock::now();
  KSoundPortableAdvance(4000);  // two notifications
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_GE(took, std::chrono::milliseconds(55));
  EXPECT_LT(took, std::chrono::milliseconds(250)) << "one budget for the whole call";
  EXPECT_EQ(stuck.done.load(), 0);
  StopWorker(stuck, thread);
  EXPECT_EQ(stuck.done.load(), 2) << "both signals reached it";
}

}  // namespace
}  // namespace platform_test
