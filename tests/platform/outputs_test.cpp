// The outputs KSOUND_OUTPUT chooses: a WAV file that is valid whenever it is
// read, the manual output's file, the sound card through SDL2 (its dummy
// driver stands in for a card) with its fallback, and the null output.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "platform_fixture.h"

namespace platform_test {
namespace {

struct WavFile {
  bool valid = false;
  std::string problem;
  uint32_t dataBytes = 0;
  std::vector<int16_t> samples;
};

uint32_t Little(const std::vector<uint8_t>& b, size_t at, int bytes) {
  uint32_t value = 0;
  for (int i = bytes - 1; i >= 0; --i) value = value << 8 | b[at + i];
  return value;
}

// Reads path as a reader would at any moment: a 16-bit stereo 22050 Hz PCM
// file whose sizes agree with each other and fit in the file.
WavFile ReadWav(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
  WavFile file;
  if (b.size() < 44) {
    file.problem = "shorter than a header: " + std::to_string(b.size());
    return file;
  }
  const std::string tags(b.begin(), b.begin() + 16);
  if (tags.substr(0, 4) != "RIFF" || tags.substr(8, 8) != "WAVEfmt " ||
      std::string(b.begin() + 36, b.begin() + 40) != "data") {
    file.problem = "chunk tags";
    return file;
  }
  if (Little(b, 16, 4) != 16 || Little(b, 20, 2) != 1 || Little(b, 22, 2) != 2 ||
      Little(b, 24, 4) != 22050 || Little(b, 28, 4) != 88200 || Little(b, 32, 2) != 4 ||
      Little(b, 34, 2) != 16) {
    file.problem = "format chunk";
    return file;
  }
  file.dataBytes = Little(b, 40, 4);
  if (Little(b, 4, 4) != 36 + file.dataBytes) {
    file.problem = "RIFF size " + std::to_string(Little(b, 4, 4)) + " for data " +
                   std::to_string(file.dataBytes);
    return file;
  }
  if (44 + static_cast<size_t>(file.dataBytes) > b.size()) {
    file.problem = "data beyond the end";
    return file;
  }
  for (size_t i = 44; i + 1 < 44 + static_cast<size_t>(file.dataBytes); i += 2)
    file.samples.push_back(static_cast<int16_t>(Little(b, i, 2)));
  file.valid = true;
  return file;
}

class OutputsTest : public PlatformTest {
 protected:
  void TearDown() override {
    PlatformTest::TearDown();
    unsetenv("SDL_AUDIODRIVER");
  }

  // A one-shot buffer of seconds of a 500 Hz tone, playing.
  IDirectSoundBuffer* PlayTone(double seconds, bool loop = false) {
    const WAVEFORMATEX format = Pcm(22050, 2, 16);
    IDirectSoundBuffer* buffer = MakeBuffer(
        format,
        Encode(Sine(format, static_cast<uint32_t>(22050 * seconds), {500, 500}, 12000), format));
    EXPECT_EQ(buffer->Play(0, 0, loop ? DSBPLAY_LOOPING : 0), DS_OK);
    return buffer;
  }

  // Real time until the buffer stops, or the limit.
  static std::chrono::milliseconds TimeUntilStopped(IDirectSoundBuffer* buffer,
                                                    std::chrono::milliseconds limit) {
    const auto start = std::chrono::steady_clock::now();
    while (Status(buffer) & DSBSTATUS_PLAYING) {
      if (std::chrono::steady_clock::now() - start > limit) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 start);
  }

  std::string TempPath(const char* name) const {
    return testing::TempDir() + "ksound_platform_" + std::to_string(getpid()) + "_" + name;
  }
};

TEST_F(OutputsTest, WavFileIsValidWheneverItIsReadAndHoldsTheMix) {
  const std::string path = TempPath("realtime.wav");
  setenv("KSOUND_OUTPUT", ("wav:" + path).c_str(), 1);
  OpenDevice();
  PlayTone(1.0, true);
  uint32_t previous = 0;
  for (int look = 0; look < 25; ++look) {
    const WavFile file = ReadWav(path);
    ASSERT_TRUE(file.valid) << "look " << look << ": " << file.problem;
    EXPECT_GE(file.dataBytes, previous) << "look " << look;
    EXPECT_EQ(file.dataBytes % 4, 0u);
    previous = file.dataBytes;
    std::this_thread::sleep_for(std::chrono::milliseconds(8));
  }
  // It goes on being written in real time.
  for (int wait = 0; wait < 1000 && ReadWav(path).dataBytes <= previous; ++wait)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  EXPECT_GT(ReadWav(path).dataBytes, previous);
  ReleaseAll();
  const WavFile file = ReadWav(path);
  ASSERT_TRUE(file.valid) << file.problem;
  // Real time: about the 200 ms the test looked at it (a slow machine may
  // lose a little of it).
  EXPECT_GT(file.dataBytes, 88200u / 10);
  EXPECT_LT(file.dataBytes, 88200u * 5);
  // The tone is in it, at its pitch.
  const std::vector<double> left = Channel(file.samples, 0, file.samples.size() / 4);
  EXPECT_NEAR(ZeroCrossingFrequency(left, 22050), 500, 5);
  EXPECT_NEAR(Peak(left), 12000, 50);
  std::remove(path.c_str());
}

TEST_F(OutputsTest, ManualOutputFileHoldsExactlyWhatWasMixed) {
  const std::string path = TempPath("manual.wav");
  setenv("KSOUND_OUTPUT", ("manual:" + path).c_str(), 1);
  OpenDevice();
  PlayTone(0.1);
  std::vector<int16_t> mixed;
  for (int step = 0; step < 5; ++step) {
    const std::vector<int16_t> part = Render(1000);
    mixed.insert(mixed.end(), part.begin(), part.end());
    const WavFile file = ReadWav(path);
    ASSERT_TRUE(file.valid) << file.problem;
    EXPECT_EQ(file.dataBytes, 4000u * (step + 1)) << "written as it is mixed";
  }
  ReleaseAll();
  const WavFile file = ReadWav(path);
  ASSERT_TRUE(file.valid) << file.problem;
  EXPECT_EQ(file.samples, mixed);
  EXPECT_EQ(SoundingFrames(mixed), 2205u);
  std::remove(path.c_str());
}

TEST_F(OutputsTest, AFileThatCannotBeWrittenIsNoDriverAndSaysWhy) {
  setenv("KSOUND_OUTPUT", "wav:/nonexistent-ksound-dir/out.wav", 1);
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  EXPECT_EQ(DirectSoundCreate(nullptr, &device, nullptr), DSERR_GENERIC);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "standard output is the library's";
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "ksound: cannot open the output (/nonexistent-ksound-dir/out.wav: No such file or "
            "directory)\n");
  EXPECT_EQ(device, nullptr);
}

TEST_F(OutputsTest, SoundCardPlaysInRealTimeThroughSdl) {
#if defined(__EMSCRIPTEN__)
  GTEST_SKIP() << "the device of WebAssembly is the page, which pulls the mix";
#endif
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  setenv("KSOUND_OUTPUT", "device", 1);
  testing::internal::CaptureStdout();
  OpenDevice();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "the card opened";
  IDirectSoundBuffer* buffer = PlayTone(0.15);
  std::this_thread::sleep_for(std::chrono::milliseconds(40));
  EXPECT_GT(PlayCursor(buffer), 0u) << "the card pulls the mix";
  const auto took = TimeUntilStopped(buffer, std::chrono::milliseconds(5000));
  EXPECT_EQ(Status(buffer), 0u) << "played to its end";
  EXPECT_GE(took.count(), 40) << "not faster than real time";
  // Virtual time is the manual output's only.
  KSoundPortableAdvance(22050);
  EXPECT_EQ(Status(buffer), 0u);
}

TEST_F(OutputsTest, OnTheCardTheSecondCursorsTrailTheMixByWhatIsQueued) {
#if defined(__EMSCRIPTEN__)
  GTEST_SKIP() << "the device of WebAssembly is the page, which pulls the mix";
#endif
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  setenv("KSOUND_OUTPUT", "device", 1);
  OpenDevice();
  const WAVEFORMATEX format = Pcm(22050, 2, 16);
  const std::vector<uint8_t> silence(22050 * 4, 0);
  IDirectSoundBuffer* heard = MakeBuffer(format, silence, kStreamFlags);
  IDirectSoundBuffer* mixed = MakeBuffer(format, silence, kVoiceFlags);
  heard->Play(0, 0, DSBPLAY_LOOPING);
  mixed->Play(0, 0, DSBPLAY_LOOPING);
  std::this_thread::sleep_for(std::chrono::milliseconds(120));
  DWORD heardPlay = 0;
  DWORD heardWrite = 0;
  DWORD mixedPlay = 0;
  ASSERT_EQ(heard->GetCurrentPosition(&heardPlay, &heardWrite), DS_OK);
  ASSERT_EQ(mixed->GetCurrentPosition(&mixedPlay, nullptr), DS_OK);
  EXPECT_GT(heardPlay, 0u);
  EXPECT_GT(heardWrite, heardPlay);
  // The two started together (within one card period): the one without
  // GETCURRENTPOSITION2 reports the mix, the other what the card is playing,
  // at most a couple of 10 ms periods behind.
  EXPECT_GE(mixedPlay + 2 * 441 * 4, heardPlay);
  EXPECT_LE(mixedPlay, heardPlay + 3 * 441 * 4);
}

TEST_F(OutputsTest, WithoutACardTheNullOutputTakesOverWithOneLine) {
#if defined(__EMSCRIPTEN__)
  GTEST_SKIP() << "the device of WebAssembly is the page, which pulls the mix";
#endif
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  unsetenv("KSOUND_OUTPUT");  // the default is the card
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  OpenDevice();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "standard output is the library's";
  const std::string printed = testing::internal::GetCapturedStderr();
  const std::string start = "ksound: no sound device (";
  const std::string end = "): mixing to the null output\n";
  ASSERT_GE(printed.size(), start.size() + end.size()) << printed;
  EXPECT_EQ(printed.substr(0, start.size()), start);
  EXPECT_EQ(printed.substr(printed.size() - end.size()), end);
  EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1);
  IDirectSoundBuffer* buffer = PlayTone(0.1);
  TimeUntilStopped(buffer, std::chrono::milliseconds(5000));
  EXPECT_EQ(Status(buffer), 0u) << "the null output mixes in real time";
}

TEST_F(OutputsTest, NullOutputMixesInRealTimeAndDiscards) {
  setenv("KSOUND_OUTPUT", "null", 1);
  OpenDevice();
  IDirectSoundBuffer* buffer = PlayTone(0.1);
  ksound_test::StartCapture();
  const auto took = TimeUntilStopped(buffer, std::chrono::milliseconds(5000));
  EXPECT_EQ(Status(buffer), 0u);
  EXPECT_GE(took.count(), 80);
  EXPECT_TRUE(ksound_test::TakeCapture().empty()) << "nothing is kept";
}

}  // namespace
}  // namespace platform_test
