// Buffer calls from several threads while the mixer runs, and a device
// released with its buffers playing. Meant above all for ThreadSanitizer.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform_fixture.h"

namespace platform_test {
namespace {

class ConcurrencyTest : public PlatformTest {
 protected:
  // Threads that, each on buffers of their own and on one shared buffer,
  // play, stop, move, re-level, re-pitch, lock and write, duplicate and release, until
  // told to stop.
  void Hammer(int threads, std::chrono::milliseconds duration) {
    const WAVEFORMATEX format = Pcm(11025, 1, 8);
    IDirectSoundBuffer* shared = MakeBuffer(format, Encode(Sine(format, 2000, {300}, 8000), format),
                                            kStreamFlags | DSBCAPS_CTRLPAN);
    std::atomic<bool> stop{false};
    std::atomic<int> rounds{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
      workers.emplace_back([&, t] {
        IDirectSoundBuffer* own = nullptr;
        WAVEFORMATEX ownFormat = Pcm(22050, 2, 16);
        DSBUFFERDESC desc;
        std::memset(&desc, 0, sizeof desc);
        desc.dwSize = sizeof desc;
        desc.dwFlags = kVoiceFlags | DSBCAPS_CTRLFREQUENCY;
        desc.dwBufferBytes = 4000;
        desc.lpwfxFormat = &ownFormat;
        HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        int round = 0;
        while (!stop.load()) {
          if (own == nullptr && device->CreateSoundBuffer(&desc, &own, nullptr) != DS_OK)
            own = nullptr;
          if (own != nullptr) {
            // Samples are written where no voice reads them, as a streaming
            // player writes the half that is not playing: here, stopped.
            own->Stop();
            void* first = nullptr;
            DWORD firstBytes = 0;
            void* second = nullptr;
            DWORD secondBytes = 0;
            if (own->Lock(3000, 2000, &first, &firstBytes, &second, &secondBytes, 0) == DS_OK) {
              std::memset(first, t, firstBytes);
              if (second != nullptr) std::memset(second, t, secondBytes);
              own->Unlock(first, firstBytes, second, secondBytes);
            }
            own->SetVolume(-(round % 10) * 100);
            own->SetPan((round % 21 - 10) * 1000);
            // Rates no other thread has set yet, so that filters for new
            // ratios are built by several threads at once while mixing.
            EXPECT_EQ(
                own->SetFrequency(static_cast<DWORD>(100 + (t * 48611 + round * 7919) % 199900)),
                DS_OK);
            own->SetCurrentPosition(static_cast<DWORD>(round * 4 % 4000));
            own->Play(0, 0, round % 2 == 0 ? DSBPLAY_LOOPING : 0);
            DWORD status = 0;
            own->GetStatus(&status);
            DWORD play = 0;
            DWORD write = 0;
            own->GetCurrentPosition(&play, &write);
            IDirectSoundBuffer* duplicate = nullptr;
            if (device->DuplicateSoundBuffer(own, &duplicate) == DS_OK) {
              duplicate->Play(0, 0, 0);
              duplicate->Release();  // released while it plays
            }
            if (round % 3 == 0) {
              own->Release();
              own = nullptr;
            }
          }
          shared->SetVolume(-(round % 5) * 200);
          shared->SetPan((t % 2 == 0 ? 1 : -1) * 500);
          if (t == 0) {
            IDirectSoundNotify* notify = nullptr;
            if (shared->QueryInterface(IID_IDirectSoundNotify, reinterpret_cast<void**>(&notify)) ==
                S_OK) {
              shared->Stop();
              const DSBPOSITIONNOTIFY position{static_cast<DWORD>(round * 7 % 2000), event};
              notify->SetNotificationPositions(1, &position);
              notify->Release();
            }
            shared->Play(0, 0, DSBPLAY_LOOPING);
          }
          WaitForSingleObject(event, 0);
          ++round;
          rounds.fetch_add(1);
        }
        if (own != nullptr) own->Release();
        CloseHandle(event);
      });
    }
    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < duration) {
      if (advancing) KSoundPortableAdvance(300);
      std::this_thread::sleep_for(std::chrono::milliseconds(advancing ? 1 : 5));
    }
    stop.store(true);
    for (std::thread& worker : workers) worker.join();
    EXPECT_GT(rounds.load(), threads);
  }

  bool advancing = false;
};

TEST_F(ConcurrencyTest, BufferCallsFromManyThreadsWhileTheRealTimeMixerRuns) {
  setenv("KSOUND_OUTPUT", "null", 1);
  OpenDevice();
  Hammer(4, std::chrono::milliseconds(300));
}

TEST_F(ConcurrencyTest, BufferCallsFromManyThreadsWhileTheHostAdvances) {
  OpenDevice();
  advancing = true;
  Hammer(3, std::chrono::milliseconds(300));
}

TEST_F(ConcurrencyTest, ReleasingTheDeviceWithBuffersPlayingShutsDownCleanly) {
  for (const char* output : {"null", "manual"}) {
    setenv("KSOUND_OUTPUT", output, 1);
    OpenDevice();
    const WAVEFORMATEX format = Pcm(22050, 2, 16);
    IDirectSoundBuffer* first =
        MakeBuffer(format, Encode(Sine(format, 5000, {440, 660}, 9000), format));
    for (int i = 0; i < 7; ++i) Duplicate(first)->Play(0, 0, DSBPLAY_LOOPING);
    first->Play(0, 0, DSBPLAY_LOOPING);
    // A thread keeps using the buffers while the device goes.
    std::atomic<bool> stop{false};
    std::thread user([&] {
      while (!stop.load())
        for (IDirectSoundBuffer* buffer : buffers) {
          buffer->SetVolume(-300);
          buffer->Play(0, 0, DSBPLAY_LOOPING);
        }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    KSoundPortableAdvance(1000);
    primary->Release();
    primary = nullptr;
    EXPECT_EQ(device->Release(), 0u);
    device = nullptr;
    KSoundPortableAdvance(1000);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    stop.store(true);
    user.join();
    ReleaseAll();
    EXPECT_EQ(ksound_test::CountLiveObjects(), baseline) << output;
  }
}

}  // namespace
}  // namespace platform_test
