// The sound-system object: references, interface queries, Init and the
// device it opens, music volume limits.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "ksound/ksound.h"
#include "platform/portable/test_hooks.h"
#include "shell/sound_shell.h"
#include "support/sound_system_fixture.h"
#include "support/wav_builder.h"

namespace ksound {

using ksound_test::CountLiveObjects;

namespace {

// {00000000-0000-0000-C000-000000000046}, which the sound system does not answer.
const IID kUnknownIid = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

// Plays the effect and gives the highest sample of the next 50 ms of the
// mix (0 when nothing was mixed); the effect must be playing by then.
int16_t PeakHeard(ISound* sound, const char* effect) {
  // Capture starts before the effect is played, so the mix made by the advance below is recorded
  // from its first sample.
  ksound_test::StartCapture();
  sound->PlaySound(Path(effect).c_str(), 0, 0, 0);
  // Integer division gives 1102 frames, just under 50 ms at 22050 Hz. The effects passed in hold
  // 11025 samples, half a second, so they are still playing at the check that follows.
  KSoundPortableAdvance(22050 / 20);
  EXPECT_EQ(sound->IsSoundPlaying(Path(effect).c_str()), 1) << effect;
  const std::vector<int16_t> mixed = ksound_test::TakeCapture();
  // This takes the largest signed sample, not the largest magnitude, so an effect must have
  // positive samples to be measured. The callers use a constant 8000 or 7000, which makes the
  // expected peak exact.
  return mixed.empty() ? 0 : *std::max_element(mixed.begin(), mixed.end());
}

}  // namespace

using SoundSystem = SoundSystemTest;

TEST_F(SoundSystem, CreateSoundReturnsOneReferenceAndOneReleaseDestroys) {
  sound = CreateSound();
  ASSERT_NE(sound, nullptr);
  ASSERT_EQ(sound->Init(window, &files), 1);
  EXPECT_EQ(CountLiveObjects().devices, 1);
  EXPECT_EQ(sound->AddRef(), 2u);
  EXPECT_EQ(sound->Release(), 1u);
  EXPECT_EQ(sound->Release(), 0u);
  // The object is gone after the Release that returned 0. TearDown releases any non-null pointer,
  // so leaving it set would call into freed memory.
  sound = nullptr;
  const auto live = CountLiveObjects();
  EXPECT_EQ(live.devices, 0);
  EXPECT_EQ(live.buffers, 0);
}

TEST_F(SoundSystem, QueryInterfaceForSoundCountsOnTheSoundSystem) {
  sound = CreateSound();
  void* out = nullptr;
  ASSERT_EQ(sound->QueryInterface(IID_ISound, &out), S_OK);
  EXPECT_EQ(out, static_cast<void*>(sound));
  // The query raised the count from 1 to 2 on this same object, so one Release leaves 1, the
  // reference that TearDown drops.
  EXPECT_EQ(sound->Release(), 1u);
}

TEST_F(SoundSystem, QueryInterfaceForMusicControlCountsOnTheController) {
  sound = CreateSound();
  void* out = nullptr;
  ASSERT_EQ(sound->QueryInterface(IID_IMusicControl, &out), S_OK);
  auto* control = static_cast<IMusicControl*>(out);
  ASSERT_NE(control, nullptr);
  EXPECT_NE(out, static_cast<void*>(sound));
  // The sound system's own count is untouched ...
  EXPECT_EQ(sound->AddRef(), 2u);
  EXPECT_EQ(sound->Release(), 1u);
  // ... and the controller holds the sound system's reference plus ours.
  EXPECT_EQ(control->AddRef(), 3u);
  EXPECT_EQ(control->Release(), 2u);
  // This gives back the reference that QueryInterface added. The one left belongs to the sound
  // system, so the test must not release it.
  EXPECT_EQ(control->Release(), 1u);
}

TEST_F(SoundSystem, OtherInterfacesAreNotImplementedAndLeaveOutAlone) {
  sound = CreateSound();
  // A recognisable non-null value shows a write of any kind, including a reset to null, which a
  // null start would hide.
  void* out = reinterpret_cast<void*>(static_cast<uintptr_t>(0xABCD));
  // The expected code is E_NOTIMPL, not the E_NOINTERFACE that COM objects usually return here.
  EXPECT_EQ(sound->QueryInterface(kUnknownIid, &out), static_cast<HRESULT>(0x80004001u));
  EXPECT_EQ(out, reinterpret_cast<void*>(static_cast<uintptr_t>(0xABCD)));
}

TEST_F(SoundSystem, InitRefusesMissingArgumentsWithItsMessageAndNoDevice) {
  struct Case {
    bool withWindow;
    bool withFiles;
  };
  for (const Case& c : {Case{false, true}, Case{true, false}, Case{false, false}}) {
    // Each case gets its own object and releases it inside the loop. The fixture's pointer stays
    // null, so TearDown has nothing to release.
    ISound* candidate = CreateSound();
    ASSERT_NE(candidate, nullptr);
    testing::internal::CaptureStdout();
    const int32_t result =
        candidate->Init(c.withWindow ? window : nullptr, c.withFiles ? &files : nullptr);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(printed, "[Sound]\tint args error.\n");
    EXPECT_EQ(CountLiveObjects().devices, 0);
    candidate->Release();
  }
}

TEST_F(SoundSystem, MachineWithoutDriverFailsInitSilently) {
  // Replaces the manual output chosen in SetUp. SetUp writes the variable again before each
  // fixture test, so the change does not carry over.
  setenv("KSOUND_OUTPUT", "none", 1);
  sound = CreateSound();
  testing::internal::CaptureStdout();
  EXPECT_EQ(sound->Init(window, &files), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(CountLiveObjects().devices, 0);
}

TEST_F(SoundSystem, SecondInitReplacesDeviceAndPrimaryBuffer) {
  CreateAndInit();
  EXPECT_EQ(CountLiveObjects().devices, 1);
  // The one buffer is the primary; no effect has been loaded yet.
  EXPECT_EQ(CountLiveObjects().buffers, 1);
  ASSERT_EQ(sound->Init(window, &files), 1);
  // The first device and its primary buffer went before the second came.
  EXPECT_EQ(CountLiveObjects().devices, 1);
  EXPECT_EQ(CountLiveObjects().buffers, 1);
}

TEST_F(SoundSystem, SecondInitLetsCachedEffectsGoWithTheOldDeviceAndLoadThemAgain) {
  // 11025 samples at 22050 Hz last 500 ms. That is far longer than the 50 ms advanced below, so
  // the effect cannot have ended by itself when the second Init cuts it off.
  files.AddFile("hit.wav", Pcm16Wav(1, 22050, std::vector<int16_t>(11025, 8000)).Build());
  CreateAndInit();
  sound->PlaySound(Path("hit.wav").c_str(), 0, 0, 0);
  AdvanceMilliseconds(50);
  ASSERT_EQ(sound->IsSoundPlaying(Path("hit.wav").c_str()), 1);
  EXPECT_EQ(CountLiveObjects().buffers, 1 + 8) << "primary, the effect and its seven duplicates";

  ASSERT_EQ(sound->Init(window, &files), 1);
  EXPECT_EQ(CountLiveObjects().devices, 1);
  EXPECT_EQ(CountLiveObjects().buffers, 1) << "no voice of the old device is left";
  EXPECT_EQ(sound->IsSoundPlaying(Path("hit.wav").c_str()), 0);

  // The count above showed only the primary buffer, so hearing the effect here means that it was
  // loaded afresh from the file system.
  EXPECT_EQ(PeakHeard(sound, "hit.wav"), 8000) << "heard on the new device";
}

TEST_F(SoundSystem, AnEffectThatFailedWithoutADeviceLoadsOnTheDeviceOfTheNextInit) {
  // A game re-initialises when the sound card comes and goes: an effect
  // played while there was none failed to load, and that failure must not
  // keep it silent on the device that came later.
  files.AddFile("hit.wav", Pcm16Wav(1, 22050, std::vector<int16_t>(11025, 7000)).Build());
  // The first round loses a working device to the failed Init, the second never had one. Both must
  // end with the effect audible.
  for (const bool deviceBefore : {true, false}) {
    SCOPED_TRACE(deviceBefore ? "Init, failed Init, Init" : "failed Init, Init");
    sound = CreateSound();
    ASSERT_NE(sound, nullptr);
    if (deviceBefore) {
      ASSERT_EQ(sound->Init(window, &files), 1);
    }
    // Only one call is made to fail, so the Init further down reaches a working driver without
    // clearing the fault.
    ksound_test::FailNextCalls("DirectSoundCreate", 1, DSERR_NODRIVER);
    ASSERT_EQ(sound->Init(window, &files), 0);
    // Nothing can load without a device; the table remembers the miss.
    testing::internal::CaptureStdout();
    sound->PlaySound(Path("hit.wav").c_str(), 0, 0, 0);
    EXPECT_EQ(sound->IsSoundPlaying(Path("hit.wav").c_str()), 0);
    // The text is dropped because this test does not check it, but the capture must still be
    // ended: googletest allows one stdout capture at a time.
    testing::internal::GetCapturedStdout();

    ASSERT_EQ(sound->Init(window, &files), 1);
    EXPECT_EQ(PeakHeard(sound, "hit.wav"), 7000);
    // A count of 0 ends this round's object before the next round overwrites the pointer.
    EXPECT_EQ(sound->Release(), 0u);
    sound = nullptr;
    EXPECT_EQ(CountLiveObjects().buffers, 0);
  }
}

TEST_F(SoundSystem, EachDeviceStepReportsItsFailure) {
  struct Case {
    const char* operation;
    const char* message;
  };
  // The first two messages carry the HRESULT in hexadecimal, the last two only name the step.
  const Case cases[] = {
      {"DirectSoundCreate", "DirectSoundCreate8 failed 0x80004005\n"},
      {"SetCooperativeLevel", "SetCooperativeLevel failed 0x80004005\n"},
      {"CreateSoundBuffer", "[Sound]\tCreate primary sound buffer failed\n"},
      {"SetFormat", "[Sound]\tSet primary sound buffer format failed\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.operation);
    ISound* candidate = CreateSound();
    ksound_test::FailNextCalls(c.operation, 1, static_cast<HRESULT>(0x80004005u));
    testing::internal::CaptureStdout();
    EXPECT_EQ(candidate->Init(window, &files), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.message);
    // Removes any fault still pending, so that it cannot strike in the next case.
    ksound_test::ClearFaults();
    // What the failed Init left is released with the sound system.
    candidate->Release();
    EXPECT_EQ(CountLiveObjects().devices, 0);
    EXPECT_EQ(CountLiveObjects().buffers, 0);
  }
}

TEST_F(SoundSystem, DriverMissingIsSilentButOtherCreateFailuresPrintTheirCode) {
  sound = CreateSound();
  ksound_test::FailNextCalls("DirectSoundCreate", 1, DSERR_NODRIVER);
  testing::internal::CaptureStdout();
  EXPECT_EQ(sound->Init(window, &files), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

  // The same object is tried again after its failed Init. DSERR_OUTOFMEMORY has the value
  // 0x8007000e, which is the code expected in the message.
  ksound_test::FailNextCalls("DirectSoundCreate", 1, DSERR_OUTOFMEMORY);
  testing::internal::CaptureStdout();
  EXPECT_EQ(sound->Init(window, &files), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "DirectSoundCreate8 failed 0x8007000e\n");
}

TEST_F(SoundSystem, InitSetsThePrimaryFormat) {
  CreateAndInit();
  const WAVEFORMATEX format = ksound_test::PrimaryFormat();
  EXPECT_EQ(format.wFormatTag, WAVE_FORMAT_PCM);
  EXPECT_EQ(format.nChannels, 2);
  EXPECT_EQ(format.nSamplesPerSec, 22050u);
  // Two channels of 16 bits make a block of 4 bytes, and 22050 blocks a second make 88200 bytes.
  EXPECT_EQ(format.nAvgBytesPerSec, 88200u);
  EXPECT_EQ(format.nBlockAlign, 4);
  EXPECT_EQ(format.wBitsPerSample, 16);
}

TEST(MusicAttenuation, IsLinearInHundredthsOfADecibelAndLimited) {
  struct Case {
    int32_t volume;
    LONG attenuation;
  };
  // Within 0 to 10000 the result is volume - 10000, so 9999 gives -1 and 5000 gives -5000. Outside
  // it the result stays at the nearer end: 12000 gives 0, not 2000. INT32_MIN is there because
  // subtracting 10000 from it would overflow 32 bits, so the limit has to hold before any such
  // subtraction.
  const Case cases[] = {{12000, 0},  {10000, 0},   {9999, -1},          {5000, -5000}, {1, -9999},
                        {0, -10000}, {-5, -10000}, {INT32_MIN, -10000}, {INT32_MAX, 0}};
  for (const Case& c : cases)
    EXPECT_EQ(KSoundShell::MusicAttenuation(c.volume), c.attenuation) << c.volume;
}

TEST_F(SoundSystem, CallsBeforeInitDoNothing) {
  // Without Init the object has neither a window nor a file system, so the calls below must return
  // without needing either.
  sound = CreateSound();
  const auto path = Path("missing.wav");
  sound->PlaySound(path.c_str(), 0, 0, 0);
  sound->StopSound(path.c_str());
  sound->SetSoundVolume(path.c_str(), -100);
  EXPECT_EQ(sound->IsSoundPlaying(path.c_str()), 0);
  sound->StopAllSounds();
  sound->StopMusic();
  sound->SetMusicVolume(5000);
  sound->FrameUpdate();
  EXPECT_EQ(files.resolveCalls, 0);
  EXPECT_EQ(CountLiveObjects().buffers, 0);
}

}  // namespace ksound
