// The outputs KSOUND_OUTPUT chooses and the rates they mix at: a WAV file
// that is valid whenever it is read, the manual output's file, the sound
// card through SDL2 (its dummy driver stands in for a card) with its period
// and its fallback, and the null output; each opened once for its device.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "platform/portable/outputs/output_choice.h"
#include "platform_fixture.h"

namespace platform_test {
namespace {

// Filled by ReadWav. valid turns true on the last step alone, so after a failure problem names the
// first check that failed and samples is empty, though dataBytes may already hold the header's
// figure.
struct WavFile {
  bool valid = false;
  std::string problem;
  uint32_t dataBytes = 0;
  std::vector<int16_t> samples;
};

// Builds the value from the highest address down, because the lowest byte comes first in the file:
// bytes 0x22 0x56 give 0x56, then 0x5622, which is 22050. There is no bounds check, so the caller
// must know that at + bytes lies within b; more than four bytes would not fit the result.
uint32_t Little(const std::vector<uint8_t>& b, size_t at, int bytes) {
  uint32_t value = 0;
  for (int i = bytes - 1; i >= 0; --i) value = value << 8 | b[at + i];
  return value;
}

// Reads path as a reader would at any moment: a 16-bit stereo PCM file at
// rate whose sizes agree with each other and fit in the file.
WavFile ReadWav(const std::string& path, uint32_t rate) {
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
      Little(b, 24, 4) != rate || Little(b, 28, 4) != rate * 4 || Little(b, 32, 2) != 4 ||
      Little(b, 34, 2) != 16) {
    file.problem = "format chunk (rate " + std::to_string(Little(b, 24, 4)) + ")";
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
  // The environment belongs to the process, so a driver name left set would reach the tests that
  // run after this one.
  void TearDown() override {
    PlatformTest::TearDown();
    unsetenv("SDL_AUDIODRIVER");
  }

  // A one-shot buffer of seconds of a 500 Hz tone, playing.
  IDirectSoundBuffer* PlayTone(double seconds, bool loop = false) {
    const WAVEFORMATEX format = Pcm(22050, 2, 16);
    // The frame count is truncated: 0.15 s is 3307.5 frames and gives 3307.
    IDirectSoundBuffer* buffer = MakeBuffer(
        format,
        Encode(Sine(format, static_cast<uint32_t>(22050 * seconds), {500, 500}, 12000), format));
    // ASSERT_EQ cannot be used in a function that returns a value, so a failed Play is recorded
    // and the buffer is still returned.
    EXPECT_EQ(buffer->Play(0, 0, loop ? DSBPLAY_LOOPING : 0), DS_OK);
    return buffer;
  }

  // Real time until the buffer stops, or the limit.
  static std::chrono::milliseconds TimeUntilStopped(IDirectSoundBuffer* buffer,
                                                    std::chrono::milliseconds limit) {
    // Reaching the limit is not reported as such: the result is then just over the limit, and
    // callers check Status to tell the two endings apart.
    const auto start = std::chrono::steady_clock::now();
    while (Status(buffer) & DSBSTATUS_PLAYING) {
      if (std::chrono::steady_clock::now() - start > limit) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 start);
  }

  // The process id keeps test runs going on at the same time out of each other's files.
  std::string TempPath(const char* name) const {
    return testing::TempDir() + "ksound_platform_" + std::to_string(getpid()) + "_" + name;
  }
};

TEST_F(OutputsTest, WavFileIsValidWheneverItIsReadAndHoldsTheMix) {
  const std::string path = TempPath("realtime.wav");
  setenv("KSOUND_OUTPUT", ("wav:" + path).c_str(), 1);
  OpenDevice();
  EXPECT_EQ(ksound_test::MixRate(), 48000u) << "the file's own rate";
  PlayTone(1.0, true);
  uint32_t previous = 0;
  for (int look = 0; look < 25; ++look) {
    const WavFile file = ReadWav(path, 48000);
    ASSERT_TRUE(file.valid) << "look " << look << ": " << file.problem;
    EXPECT_GE(file.dataBytes, previous) << "look " << look;
    EXPECT_EQ(file.dataBytes % 4, 0u);
    previous = file.dataBytes;
    std::this_thread::sleep_for(std::chrono::milliseconds(8));
  }
  // It goes on being written in real time.
  for (int wait = 0; wait < 1000 && ReadWav(path, 48000).dataBytes <= previous; ++wait)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  EXPECT_GT(ReadWav(path, 48000).dataBytes, previous);
  ReleaseAll();
  const WavFile file = ReadWav(path, 48000);
  ASSERT_TRUE(file.valid) << file.problem;
  // Real time: about the 200 ms the test looked at it (a slow machine may
  // lose a little of it).
  EXPECT_GT(file.dataBytes, 192000u / 10);
  EXPECT_LT(file.dataBytes, 192000u * 5);
  // The tone is in it, at its pitch.
  const std::vector<double> left = Channel(file.samples, 0, file.samples.size() / 4);
  EXPECT_NEAR(ZeroCrossingFrequency(left, 48000), 500, 5);
  EXPECT_NEAR(Peak(left), 12000, 50);
  std::remove(path.c_str());
}

// Virtual time counts frames of the 22050 Hz primary format; the file, at
// the output's 48000 Hz, holds the frames of the same span, fractions carried.
TEST_F(OutputsTest, ManualOutputFileHoldsExactlyWhatWasMixed) {
  const std::string path = TempPath("manual.wav");
  setenv("KSOUND_OUTPUT", ("manual:" + path).c_str(), 1);
  OpenDevice();
  PlayTone(0.1);
  std::vector<int16_t> mixed;
  for (int step = 1; step <= 5; ++step) {
    const std::vector<int16_t> part = Render(1000);
    mixed.insert(mixed.end(), part.begin(), part.end());
    const WavFile file = ReadWav(path, 48000);
    ASSERT_TRUE(file.valid) << file.problem;
    EXPECT_EQ(file.dataBytes, 1000u * step * 48000 / 22050 * 4) << "written as it is mixed";
  }
  ReleaseAll();
  const WavFile file = ReadWav(path, 48000);
  ASSERT_TRUE(file.valid) << file.problem;
  EXPECT_EQ(file.samples, mixed);
  EXPECT_EQ(SoundingFrames(mixed), 4800u) << "the tenth of a second at 48000 Hz";
  std::remove(path.c_str());
}

TEST_F(OutputsTest, AFileThatCannotBeWrittenIsNoDriverAndSaysWhy) {
  setenv("KSOUND_OUTPUT", "wav:/nonexistent-ksound-dir/out.wav", 1);
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  // Called directly, since failure is the expected result here.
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

// The dummy driver has no rate of its own to prefer: the mix runs at
// 48000 Hz unless KSOUND_OUTPUT names one, which SDL converts to the card's.
TEST_F(OutputsTest, TheCardMixesAtItsOwnRateOrTheOneNamed) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  for (const auto& c : {std::make_pair("device", 48000u), std::make_pair("device@22050", 22050u),
                        std::make_pair("device@96000", 96000u)}) {
    setenv("KSOUND_OUTPUT", c.first, 1);
    OpenDevice();
    EXPECT_EQ(ksound_test::MixRate(), c.second) << c.first;
    ReleaseAll();
  }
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
  // The tone lasts 100 ms but was started before the timing began, hence the lower bound of 80.
  EXPECT_GE(took.count(), 80);
  EXPECT_TRUE(ksound_test::TakeCapture().empty()) << "nothing is kept";
}

// The period the card is fed in: the write cursor leads the play cursor by
// what one period of mixing may read, at least 20 ms.
TEST_F(OutputsTest, TheCardsPeriodIsTheOneKsoundSdlPeriodMsNames) {
  if (!ksound_test::HasSoundCardOutput()) GTEST_SKIP() << "built without SDL2";
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  struct Case {
    const char* period;
    double leadMilliseconds;
  };
  for (const Case& c : {Case{"50", 50}, Case{"2.5", 20}, Case{"32.5", 32.5}}) {
    setenv("KSOUND_SDL_PERIOD_MS", c.period, 1);
    setenv("KSOUND_OUTPUT", "device@48000", 1);
    OpenDevice();
    const WAVEFORMATEX format = Pcm(48000, 2, 16);
    IDirectSoundBuffer* buffer =
        MakeBuffer(format, std::vector<uint8_t>(48000 * 4, 0), kStreamFlags);
    ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    DWORD play = 0;
    DWORD write = 0;
    ASSERT_EQ(buffer->GetCurrentPosition(&play, &write), DS_OK);
    const double lead = ((write + 48000 * 4 - play) % (48000 * 4)) / 4 / 48.0;
    EXPECT_NEAR(lead, c.leadMilliseconds, 0.05) << "KSOUND_SDL_PERIOD_MS=" << c.period;
    ReleaseAll();
  }
  unsetenv("KSOUND_SDL_PERIOD_MS");
}

TEST_F(OutputsTest, APeriodTheCardDoesNotTakeFallsBackToTheNullOutputWithOneLine) {
  if (!ksound_test::HasSoundCardOutput()) GTEST_SKIP() << "built without SDL2";
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  setenv("KSOUND_OUTPUT", "device", 1);
  for (const char* period : {"2.4", "51", "100", "0", "ten", "2,5", "5.", "2.55", "-5"}) {
    setenv("KSOUND_SDL_PERIOD_MS", period, 1);
    testing::internal::CaptureStderr();
    OpenDevice();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              std::string("ksound: no sound device (KSOUND_SDL_PERIOD_MS is '") + period +
                  "', not a period from 2.5 to 50 (milliseconds)): mixing to the null output\n");
    EXPECT_EQ(ksound_test::MixRate(), 48000u) << "the null output's own rate";
    ReleaseAll();
  }
  unsetenv("KSOUND_SDL_PERIOD_MS");
}

// DirectSound takes the format the library sets on the primary buffer
// without reopening anything: each output opens once, and a file goes on
// from where it was.
TEST_F(OutputsTest, ADeviceOpensItsOutputOnceWhateverThePrimaryFormat) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  const std::string path = TempPath("once.wav");
  for (const std::string& output :
       std::vector<std::string>{"device", "null", "manual", "wav:" + path}) {
    setenv("KSOUND_OUTPUT", output.c_str(), 1);
    const int before = ksound_test::OutputOpens();
    OpenDevice(Pcm(22050, 2, 16));
    WAVEFORMATEX other = Pcm(44100, 1, 8);
    ASSERT_EQ(primary->SetFormat(&other), DS_OK);
    EXPECT_EQ(ksound_test::OutputOpens() - before, 1) << output;
    ReleaseAll();
  }
  setenv("KSOUND_OUTPUT", ("manual:" + path).c_str(), 1);
  OpenDevice();
  PlayTone(0.1);
  Render(1000);
  WAVEFORMATEX other = Pcm(44100, 1, 8);
  ASSERT_EQ(primary->SetFormat(&other), DS_OK);
  Render(2000);  // as many 48000 Hz frames as the 1000 of 22050 Hz before
  ReleaseAll();
  const WavFile file = ReadWav(path, 48000);
  ASSERT_TRUE(file.valid) << file.problem;
  EXPECT_EQ(file.dataBytes, 2u * (1000 * 48000 / 22050) * 4);
  std::remove(path.c_str());
}

struct ChoiceCase {
  const char* value;
  bool taken;
  const char* type;  // the output's name; "" for a value refused
  uint32_t rate;
  const char* path;
};

// What no value names: the sound card, or on WebAssembly the page pulling.
#if defined(__EMSCRIPTEN__)
constexpr char kDefaultOutput[] = "pull";
#else
constexpr char kDefaultOutput[] = "device";
#endif

// KIND[@RATE][:PATH]: a path may hold '@' and ':' of its own.
TEST(OutputChoiceTest, ReadsKindRateAndPath) {
  const ChoiceCase cases[] = {
      {nullptr, true, kDefaultOutput, 0, ""},
      {"", true, kDefaultOutput, 0, ""},
      {"device", true, "device", 0, ""},
      {"pull", true, "pull", 0, ""},
      {"pull@44100", true, "pull", 44100, ""},
      {"pull:x.wav", false, "", 0, ""},
      {"device@44100", true, "device", 44100, ""},
      {"null@8000", true, "null", 8000, ""},
      {"none", true, "none", 0, ""},
      {"manual", true, "manual", 0, ""},
      {"manual@192000", true, "manual", 192000, ""},
      {"manual:out.wav", true, "manual", 0, "out.wav"},
      {"manual@44100:out.wav", true, "manual", 44100, "out.wav"},
      {"wav@22050:x.wav", true, "wav", 22050, "x.wav"},
      {"wav:/tmp/a@b:c.wav", true, "wav", 0, "/tmp/a@b:c.wav"},
      {"wav@022050:x.wav", true, "wav", 22050, "x.wav"},
      {"manual@7999", false, "", 0, ""},
      {"manual@192001", false, "", 0, ""},
      {"manual@", false, "", 0, ""},
      {"manual@:x.wav", false, "", 0, ""},
      {"manual@44k", false, "", 0, ""},
      {"manual@+44100", false, "", 0, ""},
      {"manual@44100.0", false, "", 0, ""},
      {"null@99999999999999999999", false, "", 0, ""},
      {"wav:", false, "", 0, ""},
      {"wav", false, "", 0, ""},
      {"wav@48000", false, "", 0, ""},
      {"null:x.wav", false, "", 0, ""},
      {"device:x", false, "", 0, ""},
      {"none@48000", false, "", 0, ""},
      {"Manual", false, "", 0, ""},
      {"speakers", false, "", 0, ""},
  };
  for (const ChoiceCase& c : cases) {
    SCOPED_TRACE(c.value != nullptr ? c.value : "(unset)");
    ksound_portable::OutputChoice choice{};
    std::string refusal;
    ASSERT_EQ(ksound_portable::ParseOutputChoice(c.value, choice, refusal), c.taken) << refusal;
    if (!c.taken) {
      EXPECT_FALSE(refusal.empty());
      continue;
    }
    EXPECT_STREQ(choice.type->name, c.type);
    EXPECT_EQ(choice.rate, c.rate);
    EXPECT_STREQ(choice.path, c.path);
  }
}

// A value that is refused gives no driver and says why on standard error.
TEST_F(OutputsTest, ARefusedRateIsNoDriverAndSaysWhy) {
  for (const char* value : {"manual@4000", "wav@fast:x.wav"}) {
    setenv("KSOUND_OUTPUT", value, 1);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(DirectSoundCreate(nullptr, &device, nullptr), DSERR_NODRIVER);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              std::string("ksound: KSOUND_OUTPUT '") + value +
                  "' names no rate it can mix at (whole Hz from 8000 to 192000): no driver\n");
    EXPECT_EQ(device, nullptr);
  }
}

}  // namespace
}  // namespace platform_test
