// The pull output (KSOUND_OUTPUT=pull[@RATE]): virtual time that the host
// moves by pulling the mix, which it gets back as 16-bit stereo at the
// output's rate, with nothing written anywhere else.
#include <gtest/gtest.h>

#include <string>

#include "platform_fixture.h"

namespace platform_test {
namespace {

class PullOutputTest : public PlatformTest {
 protected:
  void SetUp() override {
    PlatformTest::SetUp();
    setenv("KSOUND_OUTPUT", "pull", 1);
  }

  // Pulls frames; the samples come back with a marker past their end, which
  // the call must leave alone.
  static std::vector<int16_t> Pull(unsigned frames, unsigned* returned) {
    std::vector<int16_t> samples(2 * size_t{frames} + 1, kUntouched);
    *returned = KSoundPortablePull(samples.data(), frames);
    EXPECT_EQ(samples.back(), kUntouched) << "written past the frames asked for";
    samples.pop_back();
    return samples;
  }

  static constexpr int16_t kUntouched = 0x5A5A;
};

// The pulled frames are the mix itself, at the pull output's rate: the
// capture keeps the same frames, and a long pull crosses the output's chunks
// and the buffer's end.
TEST_F(PullOutputTest, HandsBackTheMixAtTheOutputsRate) {
  const struct {
    const char* value;
    unsigned rate;
  } outputs[] = {{"pull", 48000}, {"pull@22050", 22050}, {"pull@44100", 44100}};
  for (const auto& output : outputs) {
    SCOPED_TRACE(output.value);
    setenv("KSOUND_OUTPUT", output.value, 1);
    ksound_test::ResetPlatform();
    OpenDevice();
    ASSERT_EQ(KSoundPortablePullRate(), output.rate);
    const WAVEFORMATEX source = Pcm(22050, 2, 16);
    IDirectSoundBuffer* tone =
        MakeBuffer(source, Encode(Sine(source, 3000, {440, 1250}, 12000), source));
    ASSERT_EQ(tone->Play(0, 0, 0), DS_OK);

    // The tone's 3000 frames at 22050 Hz, in the output's frames.
    const size_t toneFrames = 3000 * output.rate / 22050;
    const unsigned asked = static_cast<unsigned>(toneFrames + toneFrames / 2);
    ksound_test::StartCapture();
    unsigned returned = 0;
    const std::vector<int16_t> pulled = Pull(asked, &returned);
    EXPECT_EQ(returned, asked);
    EXPECT_EQ(pulled, ksound_test::TakeCapture());
    EXPECT_GT(Peak(Channel(pulled, 0, 0, toneFrames - 100)), 1000) << "the tone is heard";
    EXPECT_GT(Peak(Channel(pulled, 1, 0, toneFrames - 100)), 1000) << "on both sides";
    EXPECT_LT(Peak(Channel(pulled, 0, toneFrames + 100)), 50) << "and ends with the buffer";
    EXPECT_EQ(Status(tone), 0u);
    ReleaseAll();
  }
}

// Pulling moves virtual time as KSoundPortableAdvance does: the clock, the
// play cursors and the notifications they pass.
TEST_F(PullOutputTest, MovesTheClockCursorsAndNotifications) {
  setenv("KSOUND_OUTPUT", "pull@22050", 1);  // a frame of the output is one of the buffer
  ksound_test::ResetPlatform();
  OpenDevice();
  const WAVEFORMATEX format = Pcm(22050, 2, 16);
  IDirectSoundBuffer* stream = MakeBuffer(format, std::vector<uint8_t>(22050 * 4, 0), kStreamFlags);
  HANDLE passed = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  IDirectSoundNotify* notify = nullptr;
  ASSERT_EQ(stream->QueryInterface(IID_IDirectSoundNotify, reinterpret_cast<void**>(&notify)),
            DS_OK);
  const DSBPOSITIONNOTIFY half{11025 * 4, passed};
  ASSERT_EQ(notify->SetNotificationPositions(1, &half), DS_OK);
  notify->Release();
  ASSERT_EQ(stream->Play(0, 0, DSBPLAY_LOOPING), DS_OK);

  const DWORD before = timeGetTime();
  unsigned returned = 0;
  Pull(11024, &returned);
  EXPECT_EQ(returned, 11024u);
  EXPECT_EQ(WaitForSingleObject(passed, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_EQ(PlayCursor(stream), 11024u * 4);
  Pull(2, &returned);
  EXPECT_EQ(WaitForSingleObject(passed, 0), WAIT_OBJECT_0) << "the middle was passed";
  Pull(11024, &returned);
  EXPECT_EQ(timeGetTime() - before, 1000u);
  CloseHandle(passed);
}

// Nothing is written while no pull output plays: before a device, with
// another output, and for no buffer at all.
TEST_F(PullOutputTest, WritesNothingWithoutAPullOutput) {
  unsigned returned = 1;
  std::vector<int16_t> samples = Pull(100, &returned);
  EXPECT_EQ(returned, 0u) << "no device yet";
  EXPECT_EQ(samples, std::vector<int16_t>(200, kUntouched));
  EXPECT_EQ(KSoundPortablePullRate(), 0u);

  setenv("KSOUND_OUTPUT", "manual", 1);
  ksound_test::ResetPlatform();
  OpenDevice();
  const DWORD before = timeGetTime();
  samples = Pull(2205, &returned);
  EXPECT_EQ(returned, 0u) << "the manual output keeps its frames";
  EXPECT_EQ(samples, std::vector<int16_t>(4410, kUntouched));
  EXPECT_EQ(timeGetTime() - before, 100u) << "time moves all the same";
  EXPECT_EQ(KSoundPortablePullRate(), 0u);
  ReleaseAll();

  setenv("KSOUND_OUTPUT", "pull", 1);
  ksound_test::ResetPlatform();
  OpenDevice();
  EXPECT_EQ(KSoundPortablePull(nullptr, 100), 0u);
}

}  // namespace
}  // namespace platform_test
