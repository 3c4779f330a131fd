// The controller as the sound system drives it: music volume, minimise and
// restore through FrameUpdate, watched through the scripted player.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controller_fixture.h"
#include "ksound/ksound.h"
#include "platform/portable/test_hooks.h"
#include "support/sound_system_fixture.h"

namespace ksound {

class ControlledBySoundSystem : public SoundSystemTest {
 protected:
  void SetUp() override {
    SoundSystemTest::SetUp();
    CreateAndInit();
    void* out = nullptr;
    ASSERT_EQ(sound->QueryInterface(IID_IMusicControl, &out), S_OK);
    control = static_cast<XMusicControl*>(static_cast<IMusicControl*>(out));
    control->SetPlayerForTesting(&player);
  }
  void TearDown() override {
    if (control != nullptr) {
      control->SetPlayerForTesting(nullptr);
      control->Release();
      control = nullptr;
    }
    SoundSystemTest::TearDown();
  }

  // A playing track at full fade volume.
  void PlayATrack() {
    const int32_t steps[] = {0}, values[] = {10000};
    ASSERT_EQ(control->AddFadeCurve(1, steps, values, 1), 1);
    ASSERT_EQ(control->AddMusic(1, Path("theme.mp3").c_str(), 1, 1), 1);
    const int32_t tracks[] = {1};
    control->AddZone(1, 0, 0, 0, 1, tracks, 1);
    control->SetPosition(1, 0, 0);
    for (int i = 0; i < 3; ++i) sound->FrameUpdate();
    ASSERT_EQ(control->State(), kStatePlaying);
    ASSERT_EQ(control->FadeVolume(), 10000);
    player.TakeCalls();
  }
  Calls Frame() {
    player.TakeCalls();
    sound->FrameUpdate();
    return player.TakeCalls();
  }

  ScriptedPlayer player;
  XMusicControl* control = nullptr;
};

TEST_F(ControlledBySoundSystem, MusicVolumeSetsBothMasterFieldsWithinLimits) {
  PlayATrack();
  struct Case {
    int32_t volume;
    int32_t master;
  };
  for (const Case& c : {Case{12000, 10000}, Case{-5, 0}, Case{6000, 6000}}) {
    SCOPED_TRACE(c.volume);
    sound->SetMusicVolume(c.volume);
    EXPECT_EQ(control->MasterVolume(), c.master);
    EXPECT_EQ(control->MasterVolumeTarget(), c.master);
    // Applied at once, without a ramp.
    EXPECT_EQ(player.TakeCalls(), Calls({"SetVolume " + std::to_string(c.master - 10000)}));
    EXPECT_EQ(Frame(), Calls());
  }
}

TEST_F(ControlledBySoundSystem, RestoredMusicComesBackAlongTheRamp) {
  PlayATrack();
  sound->SetMusicVolume(10000);
  player.TakeCalls();

  KSoundPortableSetWindowMinimised(window, 1);
  // The controller steps first, then the window is found minimised.
  EXPECT_EQ(Frame(), Calls({"SetVolume -10000"}));
  EXPECT_EQ(control->MasterVolume(), 0);
  EXPECT_EQ(control->MasterVolumeTarget(), 0);
  // The state machine runs on while minimised.
  EXPECT_EQ(Frame(), Calls());
  EXPECT_EQ(control->State(), kStatePlaying);

  KSoundPortableSetWindowMinimised(window, 0);
  // Restore sets only the target; the ramp starts on the next frame.
  EXPECT_EQ(Frame(), Calls({"SetVolume -10000"}));
  EXPECT_EQ(control->MasterVolume(), 0);
  EXPECT_EQ(control->MasterVolumeTarget(), 10000);
  std::vector<int32_t> attenuations;
  for (int i = 0; i < 90; ++i) {
    for (const std::string& call : Frame()) {
      ASSERT_EQ(call.rfind("SetVolume ", 0), 0u) << call;
      attenuations.push_back(std::stoi(call.substr(10)));
    }
  }
  ASSERT_EQ(attenuations.size(), 87u);
  EXPECT_EQ(attenuations.front(), -3000);  // 7000 on the first frame after the restore
  EXPECT_EQ(attenuations.back(), 0);
  for (size_t i = 1; i < attenuations.size(); ++i) EXPECT_GT(attenuations[i], attenuations[i - 1]);
}

TEST_F(ControlledBySoundSystem, ResetWhileMinimisedKeepsTheMusicSilentUntilTheRestore) {
  // Reset puts the master volume back to full, but not while the window is
  // minimised: the next track opens silent, and the restore brings the
  // stored music volume back along the ramp.
  PlayATrack();
  sound->SetMusicVolume(8000);
  KSoundPortableSetWindowMinimised(window, 1);
  sound->FrameUpdate();
  control->Reset();
  EXPECT_EQ(control->MasterVolume(), 0);
  EXPECT_EQ(control->MasterVolumeTarget(), 0);
  // Curve 1 (full at once) survives the Reset.
  ASSERT_EQ(control->AddMusic(2, Path("next.mp3").c_str(), 1, 1), 1);
  const int32_t tracks[] = {2};
  control->AddZone(1, 0, 0, 0, 1, tracks, 1);
  control->SetPosition(1, 0, 0);
  player.TakeCalls();
  Calls heard;
  for (int i = 0; i < 5; ++i) {
    const Calls calls = Frame();
    heard.insert(heard.end(), calls.begin(), calls.end());
  }
  ASSERT_EQ(control->State(), kStatePlaying);
  ASSERT_GE(heard.size(), 3u);
  EXPECT_EQ(Calls(heard.begin(), heard.begin() + 3),
            Calls({"Open next.mp3", "SetVolume -10000", "Play 0"}));
  for (const std::string& call : heard) {
    if (call.rfind("SetVolume ", 0) == 0) {
      EXPECT_EQ(call, "SetVolume -10000") << "nothing above silence while minimised";
    }
  }

  KSoundPortableSetWindowMinimised(window, 0);
  sound->FrameUpdate();
  EXPECT_EQ(control->MasterVolumeTarget(), 8000);
  std::vector<int32_t> attenuations;
  for (int i = 0; i < 30; ++i) {
    for (const std::string& call : Frame()) attenuations.push_back(std::stoi(call.substr(10)));
  }
  ASSERT_EQ(attenuations.size(), 17u) << "0 to 8000: 7000 at once, then 16 steps";
  EXPECT_EQ(attenuations.front(), -3000);
  EXPECT_EQ(attenuations.back(), -2000);
}

// Without any SetMusicVolume the music volume is full: a minimise and
// restore brings the controller's music back along the ramp, to full.
TEST_F(ControlledBySoundSystem, RestoreWithoutAMusicVolumeBringsTheMusicBackToFull) {
  PlayATrack();
  KSoundPortableSetWindowMinimised(window, 1);
  EXPECT_EQ(Frame(), Calls({"SetVolume -10000"}));
  KSoundPortableSetWindowMinimised(window, 0);
  Frame();
  EXPECT_EQ(control->MasterVolumeTarget(), 10000);
  Calls calls;
  for (int i = 0; i < 90; ++i) {
    const Calls frame = Frame();
    calls.insert(calls.end(), frame.begin(), frame.end());
  }
  EXPECT_EQ(control->MasterVolume(), 10000);
  ASSERT_EQ(calls.size(), 87u);
  EXPECT_EQ(calls.front(), "SetVolume -3000");
  EXPECT_EQ(calls.back(), "SetVolume 0") << "full volume again";
}

}  // namespace ksound
