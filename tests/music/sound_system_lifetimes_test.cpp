// Sound systems coming and going: two at once, released in either order,
// and many lifetimes in a row, each with effects and music on its device.
// Everything a sound system held must be gone after its last Release: every
// buffer, device, event and file, and no thread of the library may be left.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "music_fixture.h"
#include "mp3_files.h"
#include "support/wav_builder.h"

namespace ksound {

namespace {

using ksound_test::CountLiveObjects;
using ksound_test::LiveObjects;

const LiveObjects kNothing = {0, 0, 0, 0, 0};

class SoundSystemLifetimes : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("KSOUND_OUTPUT", "manual@22050", 1);
    ksound_test::ResetPlatform();
    files.AddFile("hit.wav", Pcm16Wav(1, 22050, std::vector<int16_t>(4410, 6000)).Build());
    files.AddFile("step.wav", Pcm16Wav(2, 11025, std::vector<int16_t>(2205, -3000)).Build());
    files.AddFile("theme.mp3", LameMp3(22050, 1, 2.0, 48));
  }
  void TearDown() override { ksound_test::ResetPlatform(); }

  ISound* Started(HWND window) {
    ISound* sound = CreateSound();
    EXPECT_NE(sound, nullptr);
    if (sound != nullptr) {
      EXPECT_EQ(sound->Init(window, &files), 1);
    }
    return sound;
  }

  // Effects and music of a game on sound: each effect loads (eight voices)
  // through whichever device is current when it is first named.
  void Play(ISound* sound, const char* effect) {
    sound->PlaySound(Path(effect).c_str(), -2000, -300, 0);
    sound->PlayMusic(Path("theme.mp3").c_str(), 1);
    KSoundPortableAdvance(2205);
  }

  MemoryFileSystem files;
};

TEST_F(SoundSystemLifetimes, TwoSoundSystemsReleaseWhatEachHoldsInEitherOrder) {
  for (const bool firstGoesFirst : {true, false}) {
    SCOPED_TRACE(firstGoesFirst ? "first released first" : "second released first");
    ISound* first = Started(reinterpret_cast<HWND>(1));
    ASSERT_NE(first, nullptr);
    Play(first, "hit.wav");
    ISound* second = Started(reinterpret_cast<HWND>(2));
    ASSERT_NE(second, nullptr);
    Play(second, "hit.wav");
    // Loaded while the second is current: on the second's device.
    Play(first, "step.wav");
    EXPECT_EQ(CountLiveObjects().devices, 2);

    ISound* early = firstGoesFirst ? first : second;
    ISound* late = firstGoesFirst ? second : first;
    EXPECT_EQ(early->Release(), 0u);
    if (firstGoesFirst) {
      // The current one is untouched by the other's going. (The first, once
      // the current one has gone, reaches no file system to look names up.)
      late->PlaySound(Path("hit.wav").c_str(), 0, 0, 0);
      EXPECT_EQ(late->IsSoundPlaying(Path("hit.wav").c_str()), 1);
    }
    EXPECT_EQ(late->Release(), 0u);

    EXPECT_EQ(CountLiveObjects(), kNothing);
    EXPECT_EQ(files.OpenFiles(), 0);
  }
}

TEST_F(SoundSystemLifetimes, NoThreadOfTheLibraryOutlivesTheLastRelease) {
  // Each lifetime starts the worker of the sound system's music, which its
  // last Release ends.
  for (int lifetime = 0; lifetime < 300; ++lifetime) {
    ISound* sound = Started(reinterpret_cast<HWND>(1));
    ASSERT_NE(sound, nullptr);
    Play(sound, lifetime % 2 == 0 ? "hit.wav" : "step.wav");
    ASSERT_EQ(CountLiveObjects().threads, 1) << "lifetime " << lifetime;
    ASSERT_EQ(sound->Release(), 0u);
    // A thread counts as live until it has been joined, not only until it
    // has signalled its handle.
    ASSERT_EQ(CountLiveObjects(), kNothing) << "lifetime " << lifetime;
  }
}

}  // namespace

}  // namespace ksound
