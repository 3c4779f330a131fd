// The pull output (KSOUND_OUTPUT=pull): virtual time that the host moves by
// pulling the mix, which it gets back as 16-bit stereo whatever the primary
// format, with nothing written anywhere else.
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

// The pulled frames are the mix itself, in every primary format: the capture
// keeps the same frames in the primary format, and a long pull crosses the
// output's chunks and the buffer's end.
TEST_F(PullOutputTest, HandsBackTheMixAsSixteenBitStereo) {
  const struct {
    WORD channels;
    WORD bits;
  } formats[] = {{2, 16}, {1, 16}, {2, 8}, {1, 8}};
  for (const auto& layout : formats) {
    SCOPED_TRACE(std::to_string(layout.channels) + " channels, " + std::to_string(layout.bits) +
                 " bits");
    const WAVEFORMATEX primaryFormat = Pcm(22050, layout.channels, layout.bits);
    OpenDevice(primaryFormat);
    const WAVEFORMATEX source = Pcm(22050, 2, 16);
    IDirectSoundBuffer* tone =
        MakeBuffer(source, Encode(Sine(source, 3000, {440, 1250}, 12000), source));
    ASSERT_EQ(tone->Play(0, 0, 0), DS_OK);
    ASSERT_EQ(KSoundPortablePullRate(), 22050u);

    ksound_test::StartCapture();
    unsigned returned = 0;
    const std::vector<int16_t> pulled = Pull(4000, &returned);
    const std::vector<int16_t> captured = ksound_test::TakeCapture();
    EXPECT_EQ(returned, 4000u);
    ASSERT_EQ(captured.size(), 4000u * layout.channels);
    for (size_t frame = 0; frame < 4000; ++frame) {
      for (unsigned side = 0; side < 2; ++side) {
        const int16_t expected = captured[frame * layout.channels + side % layout.channels];
        ASSERT_EQ(pulled[2 * frame + side], expected) << "frame " << frame << ", side " << side;
      }
    }
    EXPECT_GT(Peak(Channel(pulled, 0, 0, 3000)), 1000) << "the tone is heard";
    EXPECT_EQ(Peak(Channel(pulled, 0, 3000)), 0) << "and ends with the buffer";
    EXPECT_EQ(Status(tone), 0u);
    ReleaseAll();
  }
}

// Pulling moves virtual time as KSoundPortableAdvance does: the clock, the
// play cursors and the notifications they pass.
TEST_F(PullOutputTest, MovesTheClockCursorsAndNotifications) {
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
