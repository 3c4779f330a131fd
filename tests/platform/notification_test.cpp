// Notification positions: when their events are signalled, in what order,
// and what SetNotificationPositions accepts.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "platform_fixture.h"

namespace platform_test {
namespace {

constexpr DWORD kBufferFrames = 22050;  // one second at the output rate
constexpr DWORD kFrameBytes = 4;

// A thread that waits on a set of events and writes down, for each wake-up,
// which event it was and where the buffer's play cursor stood.
class Listener {
 public:
  Listener(IDirectSoundBuffer* watched, std::vector<HANDLE> positionEvents)
      : buffer(watched), events(std::move(positionEvents)) {
    quit = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    events.push_back(quit);
    thread =
        reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 65536, &Listener::Run, this, 0, nullptr));
  }
  ~Listener() {
    SetEvent(quit);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    CloseHandle(quit);
  }

  struct Wake {
    int index;
    DWORD cursor;
  };
  std::vector<Wake> Wakes() {
    std::lock_guard<std::mutex> lock(mutex);
    return wakes;
  }

 private:
  static unsigned Run(void* self) {
    Listener& listener = *static_cast<Listener*>(self);
    const DWORD count = static_cast<DWORD>(listener.events.size());
    for (;;) {
      const DWORD result = WaitForMultipleObjects(count, listener.events.data(), FALSE, INFINITE);
      if (result == WAIT_OBJECT_0 + count - 1 || result == WAIT_FAILED) return 0;
      DWORD cursor = 0;
      listener.buffer->GetCurrentPosition(&cursor, nullptr);
      std::lock_guard<std::mutex> lock(listener.mutex);
      listener.wakes.push_back(Wake{static_cast<int>(result - WAIT_OBJECT_0), cursor});
    }
  }

  IDirectSoundBuffer* const buffer;
  std::vector<HANDLE> events;
  HANDLE quit = nullptr;
  HANDLE thread = nullptr;
  std::mutex mutex;
  std::vector<Wake> wakes;
};

class NotificationTest : public PlatformTest {
 protected:
  void SetUp() override {
    PlatformTest::SetUp();
    OpenDevice();
    for (HANDLE& event : events) event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  }
  void TearDown() override {
    if (notify != nullptr) notify->Release();
    ReleaseAll();
    for (HANDLE event : events) CloseHandle(event);
    PlatformTest::TearDown();
  }

  // A looping stream buffer of format with positions at 0 and the middle.
  IDirectSoundBuffer* StreamWithTwoPositions(const WAVEFORMATEX& format, DWORD frames) {
    IDirectSoundBuffer* buffer =
        MakeBuffer(format, std::vector<uint8_t>(frames * format.nBlockAlign, 0), kStreamFlags);
    EXPECT_EQ(buffer->QueryInterface(IID_IDirectSoundNotify, reinterpret_cast<void**>(&notify)),
              S_OK);
    const DSBPOSITIONNOTIFY positions[2] = {{0, events[0]},
                                            {frames / 2 * format.nBlockAlign, events[1]}};
    EXPECT_EQ(notify->SetNotificationPositions(2, positions), DS_OK);
    return buffer;
  }

  // The index of the event signalled now, -1 for none (and takes it).
  int Signalled() {
    const DWORD result = WaitForMultipleObjects(2, events, FALSE, 0);
    return result == WAIT_TIMEOUT ? -1 : static_cast<int>(result - WAIT_OBJECT_0);
  }

  HANDLE events[2] = {};
  IDirectSoundNotify* notify = nullptr;
};

TEST_F(NotificationTest, StartAndMiddleArriveInTurnAtTheirFramesOverManyCycles) {
  IDirectSoundBuffer* buffer = StreamWithTwoPositions(Pcm(22050, 2, 16), kBufferFrames);
  ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  EXPECT_EQ(Signalled(), 0) << "the position at 0 as playback starts from 0";
  EXPECT_EQ(Signalled(), -1);
  // Steps that do not divide the buffer: each position is seen in the step
  // whose end reaches it, and in no other.
  const unsigned step = 1000;
  uint64_t mixed = 0;
  int expected = 1;
  uint64_t due = kBufferFrames / 2;
  for (int k = 0; k < 500; ++k) {
    KSoundPortableAdvance(step);
    mixed += step;
    const int seen = Signalled();
    if (mixed >= due) {
      ASSERT_EQ(seen, expected) << "after " << mixed << " frames";
      expected = 1 - expected;
      due += kBufferFrames / 2;
    } else {
      ASSERT_EQ(seen, -1) << "after " << mixed << " frames";
    }
  }
  EXPECT_GE(mixed, 20u * kBufferFrames);
}

struct RateCase {
  DWORD rate;
  WORD channels;
  WORD bits;
};

class NotificationRateTest : public NotificationTest,
                             public ::testing::WithParamInterface<RateCase> {};

// A woken thread finds the cursor exactly at the position, whatever the
// source rate and however far one Advance goes: the clock stops there for it.
TEST_P(NotificationRateTest, WakesTheWaiterWithTheCursorOnThePosition) {
  const RateCase& c = GetParam();
  const WAVEFORMATEX format = Pcm(c.rate, c.channels, c.bits);
  const DWORD frames = c.rate / 2;  // half a second
  IDirectSoundBuffer* buffer = StreamWithTwoPositions(format, frames);
  const DWORD middle = frames / 2 * format.nBlockAlign;
  std::vector<Listener::Wake> wakes;
  {
    Listener listener(buffer, {events[0], events[1]});
    ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    // Five seconds in big steps: every step passes several positions.
    for (int k = 0; k < 5; ++k) KSoundPortableAdvance(22050);
    wakes = listener.Wakes();
  }
  ASSERT_EQ(wakes.size(), 21u) << "the start, then two per half-second cycle";
  // On the position, or past it by less than one output frame's travel
  // when the source moves several frames per output frame.
  const DWORD travel = (c.rate + 22049) / 22050 * format.nBlockAlign;
  for (size_t i = 0; i < wakes.size(); ++i) {
    EXPECT_EQ(wakes[i].index, static_cast<int>(i % 2)) << "wake " << i;
    const DWORD position = i % 2 == 0 ? 0u : middle;
    EXPECT_GE(wakes[i].cursor, position) << "wake " << i;
    EXPECT_LT(wakes[i].cursor, position + travel) << "wake " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Rates, NotificationRateTest,
                         ::testing::Values(RateCase{22050, 2, 16}, RateCase{11025, 1, 8},
                                           RateCase{8000, 1, 16}, RateCase{44100, 2, 16}),
                         [](const ::testing::TestParamInfo<RateCase>& info) {
                           return std::to_string(info.param.rate) + "Hz" +
                                  std::to_string(info.param.channels) + "ch" +
                                  std::to_string(info.param.bits) + "bit";
                         });

TEST_F(NotificationTest, PositionsAcrossTheWrapComeInCursorOrder) {
  const WAVEFORMATEX format = Pcm(22050, 2, 16);
  IDirectSoundBuffer* buffer =
      MakeBuffer(format, std::vector<uint8_t>(kBufferFrames * kFrameBytes, 0), kStreamFlags);
  ASSERT_EQ(buffer->QueryInterface(IID_IDirectSoundNotify, reinterpret_cast<void**>(&notify)),
            S_OK);
  HANDLE more[2] = {CreateEventW(nullptr, FALSE, FALSE, nullptr),
                    CreateEventW(nullptr, FALSE, FALSE, nullptr)};
  // Given out of order: 0.9 s, 0.1 s, 0.5 s, 0.
  const DSBPOSITIONNOTIFY positions[4] = {{19845 * kFrameBytes, more[1]},
                                          {2205 * kFrameBytes, events[1]},
                                          {11025 * kFrameBytes, more[0]},
                                          {0, events[0]}};
  ASSERT_EQ(notify->SetNotificationPositions(4, positions), DS_OK);
  ASSERT_EQ(buffer->SetCurrentPosition(15000 * kFrameBytes), DS_OK);
  std::vector<Listener::Wake> wakes;
  {
    Listener listener(buffer, {events[0], events[1], more[0], more[1]});
    ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    // From 15000: 19845, the wrap at 0, 2205, 11025, 19845, 0.
    KSoundPortableAdvance(22050 + 7100);
    wakes = listener.Wakes();
  }
  const int order[] = {3, 0, 1, 2, 3, 0};
  ASSERT_EQ(wakes.size(), 6u);
  for (size_t i = 0; i < 6; ++i) EXPECT_EQ(wakes[i].index, order[i]) << "wake " << i;
  CloseHandle(more[0]);
  CloseHandle(more[1]);
}

TEST_F(NotificationTest, OnlyAStartFromAPositionSignalsItAtOnce) {
  IDirectSoundBuffer* buffer = StreamWithTwoPositions(Pcm(22050, 2, 16), kBufferFrames);
  buffer->Play(0, 0, DSBPLAY_LOOPING);
  EXPECT_EQ(Signalled(), 0);
  // Stopped exactly on the middle, which it has passed: resuming does not
  // signal it a second time.
  KSoundPortableAdvance(kBufferFrames / 2);
  EXPECT_EQ(Signalled(), 1);
  buffer->Stop();
  buffer->Play(0, 0, DSBPLAY_LOOPING);
  EXPECT_EQ(Signalled(), -1);
  // Moved back onto the start: the next start signals it.
  buffer->Stop();
  buffer->SetCurrentPosition(0);
  buffer->Play(0, 0, DSBPLAY_LOOPING);
  EXPECT_EQ(Signalled(), 0);
  // Elsewhere: nothing until the cursor reaches a position.
  buffer->Stop();
  buffer->SetCurrentPosition(100 * kFrameBytes);
  buffer->Play(0, 0, DSBPLAY_LOOPING);
  EXPECT_EQ(Signalled(), -1);
  KSoundPortableAdvance(kBufferFrames / 2 - 101);
  EXPECT_EQ(Signalled(), -1);
  KSoundPortableAdvance(1);
  EXPECT_EQ(Signalled(), 1);
}

TEST_F(NotificationTest, OneShotEndSignalsThePositionsBeforeItAndTheStopEvent) {
  const WAVEFORMATEX format = Pcm(22050, 2, 16);
  IDirectSoundBuffer* buffer =
      MakeBuffer(format, std::vector<uint8_t>(1000 * kFrameBytes, 0), kStreamFlags);
  ASSERT_EQ(buffer->QueryInterface(IID_IDirectSoundNotify, reinterpret_cast<void**>(&notify)),
            S_OK);
  const DSBPOSITIONNOTIFY positions[2] = {{999 * kFrameBytes, events[0]},
                                          {DSBPN_OFFSETSTOP, events[1]}};
  ASSERT_EQ(notify->SetNotificationPositions(2, positions), DS_OK);
  buffer->Play(0, 0, 0);
  KSoundPortableAdvance(998);
  EXPECT_EQ(Signalled(), -1);
  KSoundPortableAdvance(5000);
  EXPECT_EQ(WaitForSingleObject(events[0], 0), WAIT_OBJECT_0) << "the last frame's position";
  EXPECT_EQ(WaitForSingleObject(events[1], 0), WAIT_OBJECT_0) << "the stop at the end";
  EXPECT_EQ(Status(buffer), 0u);
  // Stop signals DSBPN_OFFSETSTOP too, but only for a buffer that played.
  buffer->Play(0, 0, DSBPLAY_LOOPING);
  KSoundPortableAdvance(10);
  buffer->Stop();
  EXPECT_EQ(WaitForSingleObject(events[1], 0), WAIT_OBJECT_0);
  buffer->Stop();
  EXPECT_EQ(WaitForSingleObject(events[1], 0), static_cast<DWORD>(WAIT_TIMEOUT));
}

TEST_F(NotificationTest, PositionsAreSetOnlyWhileStoppedAndOnlyInsideTheBuffer) {
  IDirectSoundBuffer* buffer = StreamWithTwoPositions(Pcm(22050, 2, 16), kBufferFrames);
  const DWORD size = kBufferFrames * kFrameBytes;
  const DSBPOSITIONNOTIFY inside[1] = {{size - 1, events[0]}};
  const DSBPOSITIONNOTIFY outside[1] = {{size, events[0]}};
  const DSBPOSITIONNOTIFY noEvent[1] = {{0, nullptr}};
  EXPECT_EQ(notify->SetNotificationPositions(1, outside), DSERR_INVALIDPARAM);
  EXPECT_EQ(notify->SetNotificationPositions(1, noEvent), DSERR_INVALIDPARAM);
  EXPECT_EQ(notify->SetNotificationPositions(1, nullptr), DSERR_INVALIDPARAM);
  EXPECT_EQ(notify->SetNotificationPositions(1, inside), DS_OK);
  buffer->Play(0, 0, DSBPLAY_LOOPING);
  EXPECT_EQ(notify->SetNotificationPositions(1, inside), DSERR_INVALIDCALL);
  EXPECT_EQ(notify->SetNotificationPositions(0, nullptr), DSERR_INVALIDCALL);
  buffer->Stop();
  // No positions: nothing is signalled any more.
  EXPECT_EQ(notify->SetNotificationPositions(0, nullptr), DS_OK);
  buffer->Play(0, 0, DSBPLAY_LOOPING);
  KSoundPortableAdvance(3 * kBufferFrames);
  EXPECT_EQ(Signalled(), -1);

  // Only buffers made for notifications have the interface.
  const WAVEFORMATEX format = Pcm(22050, 2, 16);
  IDirectSoundBuffer* plain = MakeBuffer(format, std::vector<uint8_t>(400, 0));
  IDirectSoundNotify* none = reinterpret_cast<IDirectSoundNotify*>(1);
  EXPECT_EQ(plain->QueryInterface(IID_IDirectSoundNotify, reinterpret_cast<void**>(&none)),
            E_NOINTERFACE);
  EXPECT_EQ(none, nullptr);
}

}  // namespace
}  // namespace platform_test
