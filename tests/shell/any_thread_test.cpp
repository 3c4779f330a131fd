// Four game threads making every ISound and IMusicControl call at random on
// one sound system, while a fifth moves virtual time and minimises and
// restores the window: the calls take turns inside the library, so nothing
// is corrupted, nothing hangs, every report is whole and nothing is left
// after the last Release. Meant above all for ThreadSanitizer (this suite
// runs under the tsan preset).
//
// A bounded number of rounds by default; KSOUND_STRESS_SECONDS=N runs each
// thread for N seconds instead, for a long run by hand.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "ksound/ksound.h"
#include "platform/portable/test_hooks.h"
#include "support/memory_file_system.h"
#include "support/source_files.h"
#include "support/wav_builder.h"

namespace ksound {

namespace {

constexpr int kGameThreads = 4;
constexpr int kRoundsPerThread = 1500;

// Counts the reports and checks each ends within its size; shared by every
// thread that sets it.
struct ReportCheck {
  std::atomic<int> reports{0};
  std::atomic<int> malformed{0};  // unterminated, or with a user pointer never given
};

ReportCheck g_check;

// SetCallback and SetUserData are two calls: another thread's Reset between
// them leaves the callback with no user data.
void KSOUND_CALLBACK CheckReport(int32_t kind, const void* data, void* userData) {
  ReportCheck* check = &g_check;
  if (userData != nullptr && userData != check) ++check->malformed;
  ++check->reports;
  const KSoundPathChar* text = kind == kMusicReportState
                                   ? static_cast<const KSoundPathChar*>(data)
                                   : static_cast<const ZoneReport*>(data)->text;
  const size_t room = kind == kMusicReportState ? 128 : sizeof(ZoneReport::text) / 2;
  bool ended = false;
  for (size_t i = 0; i < room && !ended; ++i) ended = text[i] == 0;
  if (!ended) ++check->malformed;
}

// Mostly files of the kind the call plays, and now and then one it refuses.
const char* const kEffectPaths[] = {"hit.wav", "step.wav", "hit.wav", "missing.wav", "a.mp3"};
const char* const kMusicPaths[] = {"a.mp3", "b.mp3", "a.mp3", "hit.wav"};

class AnyThread : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("KSOUND_OUTPUT", "manual", 1);
    ksound_test::ResetPlatform();
    files.AddFile("hit.wav", Pcm16Wav(1, 22050, std::vector<int16_t>(2205, 3000)).Build());
    files.AddFile("step.wav", Pcm16Wav(2, 11025, std::vector<int16_t>(2205, -2000)).Build());
    files.AddFile("a.mp3", SourceFileBytes("fuzz/corpus/mp3_decoder/lame-d24.mp3"));
    files.AddFile("b.mp3", SourceFileBytes("fuzz/corpus/mp3_decoder/lame-e11.mp3"));
    for (const char* path : kEffectPaths) effectPaths.push_back(Path(path));
    for (const char* path : kMusicPaths) musicPaths.push_back(Path(path));
  }
  void TearDown() override { ksound_test::ResetPlatform(); }

  const KSoundPathChar* AnyEffect(std::mt19937& random) {
    return effectPaths[random() % effectPaths.size()].c_str();
  }
  const KSoundPathChar* AnyMusic(std::mt19937& random) {
    return musicPaths[random() % musicPaths.size()].c_str();
  }

  // One call of a game thread, chosen by random.
  void OneCall(std::mt19937& random, ISound* sound, IMusicControl* control) {
    const int32_t tracks[] = {1, 2, 3};
    const int32_t steps[] = {0, 3, 9};
    const int32_t values[] = {0, 9000, 10000};
    switch (random() % 24) {
      case 0:
        if (random() % 8 == 0) sound->Init(window, &files);
        break;
      case 1:
        sound->PlaySound(AnyEffect(random), static_cast<int32_t>(random() % 20001) - 10000,
                         -static_cast<int32_t>(random() % 3000),
                         static_cast<int32_t>(random() % 2));
        break;
      case 2:
        sound->StopSound(AnyEffect(random));
        break;
      case 3:
        sound->SetSoundVolume(AnyEffect(random), -static_cast<int32_t>(random() % 10000));
        break;
      case 4:
        sound->IsSoundPlaying(AnyEffect(random));
        break;
      case 5:
        sound->StopAllSounds();
        break;
      case 6:
        sound->PlayMusic(AnyMusic(random), static_cast<int32_t>(random() % 2));
        break;
      case 7:
        sound->StopMusic();
        break;
      case 8:
        sound->SetMusicVolume(static_cast<int32_t>(random() % 12000) - 1000);
        break;
      case 9:
      case 10:
        sound->FrameUpdate();
        break;
      case 11: {
        void* out = nullptr;
        if (sound->QueryInterface(IID_IMusicControl, &out) == S_OK)
          static_cast<IMusicControl*>(out)->Release();
        sound->AddRef();
        sound->Release();
        break;
      }
      case 12:
        control->AddFadeCurve(static_cast<int32_t>(random() % 4), steps, values, 3);
        break;
      case 13:
        control->AddMusic(static_cast<int32_t>(random() % 4), AnyMusic(random), 1, 2);
        break;
      case 14:
        control->AddZone(1, 0, 0, static_cast<int32_t>(random() % 2) * 50,
                         static_cast<int32_t>(random() % 3), tracks, 3);
        break;
      case 15:
        if (random() % 16 == 0) control->Reset();
        break;
      case 16:
      case 17:
        control->SetPosition(static_cast<int32_t>(random() % 3),
                             static_cast<int32_t>(random() % 60),
                             static_cast<int32_t>(random() % 60));
        break;
      case 18:
        control->SetCallback(random() % 4 == 0 ? nullptr : CheckReport);
        control->SetUserData(&check);
        break;
      case 19:
      case 20:
        control->Dump(static_cast<int32_t>(random() % 2));
        break;
      case 21:
        control->AddRef();
        control->Release();
        break;
      case 22:
        control->QueryInterface(IID_IMusicControl, nullptr);
        break;
      case 23:
        std::this_thread::yield();
        break;
    }
  }

  MemoryFileSystem files;
  std::vector<std::basic_string<KSoundPathChar>> effectPaths;
  std::vector<std::basic_string<KSoundPathChar>> musicPaths;
  HWND window = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x4711));
  ReportCheck& check = g_check;
};

TEST_F(AnyThread, FourGameThreadsMakingEveryCallTakeTurns) {
  ISound* sound = CreateSound();
  ASSERT_NE(sound, nullptr);
  ASSERT_EQ(sound->Init(window, &files), 1);
  void* out = nullptr;
  ASSERT_EQ(sound->QueryInterface(IID_IMusicControl, &out), S_OK);
  IMusicControl* control = static_cast<IMusicControl*>(out);
  control->SetCallback(CheckReport);
  control->SetUserData(&check);
  testing::internal::CaptureStdout();  // the refused files' lines

  const char* seconds = std::getenv("KSOUND_STRESS_SECONDS");
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(seconds ? std::atoi(seconds) : 0);
  std::atomic<int> running{kGameThreads};
  std::atomic<long> calls{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kGameThreads; ++t) {
    threads.emplace_back([&, t] {
      std::mt19937 random(1234u + static_cast<unsigned>(t));
      for (int round = 0;; ++round) {
        if (seconds != nullptr ? std::chrono::steady_clock::now() >= deadline
                               : round >= kRoundsPerThread)
          break;
        OneCall(random, sound, control);
        ++calls;
      }
      --running;
    });
  }
  // The sound card's part: time moves and the window comes and goes while the
  // game threads call.
  std::thread clock([&] {
    std::mt19937 random(99);
    while (running.load() > 0) {
      KSoundPortableAdvance(static_cast<unsigned>(random() % 3000));
      if (random() % 50 == 0) KSoundPortableSetWindowMinimised(window, random() % 2);
    }
  });
  for (std::thread& thread : threads) thread.join();
  clock.join();
  testing::internal::GetCapturedStdout();

  KSoundPortableSetWindowMinimised(window, 0);
  EXPECT_EQ(check.malformed.load(), 0);
  EXPECT_GT(check.reports.load(), 0);
  EXPECT_EQ(control->Release(), 1u);
  EXPECT_EQ(sound->Release(), 0u);
  const ksound_test::LiveObjects live = ksound_test::CountLiveObjects();
  EXPECT_EQ(live, (ksound_test::LiveObjects{0, 0, 0, 0, 0})) << live;
  EXPECT_EQ(files.OpenFiles(), 0);
  std::printf("%ld calls\n", calls.load());
}

}  // namespace

}  // namespace ksound
