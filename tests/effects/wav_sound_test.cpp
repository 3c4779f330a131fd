/*
 * Loads wav files into a WavSound on a DirectSound device and checks its eight voices, the buffers
 * that let one effect overlap itself. Voice 0 is created from the file and the others are
 * duplicates; a play takes the lowest free voice and a stop ends the lowest playing one. The
 * fixture's loaded pointer owns the sound between Load and TearDown. Injected faults make chosen
 * DirectSound calls fail, so the tests can compare the printed lines, the count of live buffers
 * and the voices left in use.
 */
#include "effects/wav_sound.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "effects_fixture.h"

namespace ksound {

namespace {

// A sound loaded straight through the table's load operation, on a device of
// the manual output, with no sound system.
class WavSoundTest : public EffectsContextTest {
 protected:
  // A load needs the device, so it exists before a test starts. The beep is 2205 samples at 22050
  // Hz, a tenth of a second.
  void SetUp() override {
    EffectsContextTest::SetUp();
    ASSERT_EQ(context->DeviceCreated(), 1);
    AddWav("beep.wav", Pcm16Wav(1, 22050, SineWave(22050, 500, 8000, 2205, 1)));
  }

  // The sound is freed before the base class tears down the context its voices were made under.
  // FreeWavSound takes null, so tests that loaded nothing need no check.
  void TearDown() override {
    FreeWavSound(loaded);
    loaded = nullptr;
    EffectsContextTest::TearDown();
  }

  // LoadWavSound of name; returns what it printed.
  std::string Load(const std::string& name, int expected = 1) {
    return Printed([&] {
      // A successful load replaces the pointer in loaded, so a test that loads twice has to free
      // the first sound in between.
      EXPECT_EQ(LoadWavSound(Path(name).c_str(), &loaded), expected);
      if (expected == 0) {
        EXPECT_EQ(loaded, nullptr);
      }
    });
  }

  int LiveBuffers() const { return ksound_test::CountLiveObjects().buffers; }

  WavSound* loaded = nullptr;
};

TEST_F(WavSoundTest, LoadMakesEightVoicesAndFreeReleasesThem) {
  const int before = LiveBuffers();
  EXPECT_EQ(Load("beep.wav"), "");
  ASSERT_NE(loaded, nullptr);
  for (IDirectSoundBuffer* voice : loaded->voices) EXPECT_NE(voice, nullptr);
  EXPECT_EQ(LiveBuffers(), before + 8);
  EXPECT_EQ(files.OpenFiles(), 0) << "the reader is closed after the load";
  FreeWavSound(loaded);
  // Cleared by hand because TearDown would otherwise free the same sound again.
  loaded = nullptr;
  EXPECT_EQ(LiveBuffers(), before);
}

TEST_F(WavSoundTest, NullAndEmptyPathsFailSilently) {
  const std::string printed = Printed([&] {
    EXPECT_EQ(LoadWavSound(nullptr, &loaded), 0);
    const KSoundPathChar empty[] = {0};
    EXPECT_EQ(LoadWavSound(empty, &loaded), 0);
    WavSound sound = {};
    EXPECT_EQ(WavSound::Load(nullptr, &sound), 0);
  });
  EXPECT_EQ(printed, "");
  EXPECT_EQ(loaded, nullptr);
}

struct LoadFailureCase {
  const char* name;
  const char* operation;  // fault injected, or null
  const char* file;       // added as beep.wav unless empty
  const char* printed;
};

void PrintTo(const LoadFailureCase& c, std::ostream* os) { *os << c.name; }

// The printed lines run from the inner step outwards: the failing step first, then the general
// line that the load failed. Lock and Unlock faults print only the general one.
const LoadFailureCase kLoadFailures[] = {
    {"MissingFile", nullptr, "",
     "[Sound]\tWavSound::Open wav file failed missing.wav\n"
     "[Sound]\tLoad wav failed missing.wav\n"},
    {"BadHeader", nullptr, "bad",
     "[Sound]\tWavSound::Open wav file failed missing.wav\n"
     "[Sound]\tLoad wav failed missing.wav\n"},
    {"MonoImaAdpcm", nullptr, "mono-ima",
     "[Sound]\tWavFile: Unsuport one channel IMA-ADPCM file\n"
     "[Sound]\tWavSound::Open wav file failed missing.wav\n"
     "[Sound]\tLoad wav failed missing.wav\n"},
    {"CreateSoundBuffer", "CreateSoundBuffer", "good",
     "[Sound]\tWavSound::CreateSoundBuffer failed missing.wav\n"
     "[Sound]\tLoad wav failed missing.wav\n"},
    // A data size DirectSound cannot make a buffer of.
    {"DataSizeAboveTheBufferLimit", nullptr, "huge",
     "[Sound]\tWavSound::CreateSoundBuffer failed missing.wav\n"
     "[Sound]\tLoad wav failed missing.wav\n"},
    {"ImaAdpcmDataSizeAboveTheBufferLimit", nullptr, "huge-ima",
     "[Sound]\tWavSound::CreateSoundBuffer failed missing.wav\n"
     "[Sound]\tLoad wav failed missing.wav\n"},
    {"DataSizeZero", nullptr, "empty",
     "[Sound]\tWavSound::CreateSoundBuffer failed missing.wav\n"
     "[Sound]\tLoad wav failed missing.wav\n"},
    {"Lock", "Lock", "good", "[Sound]\tLoad wav failed missing.wav\n"},
    {"Unlock", "Unlock", "good", "[Sound]\tLoad wav failed missing.wav\n"},
};

class WavSoundLoadFailure : public WavSoundTest,
                            public ::testing::WithParamInterface<LoadFailureCase> {};

TEST_P(WavSoundLoadFailure, PrintsItsLinesAndLeavesNothingBehind) {
  const LoadFailureCase& c = GetParam();
  // The kind picks what is stored as missing.wav. One that matches no branch stores nothing, so
  // the load meets a missing file.
  const std::string kind = c.file;
  if (kind == "bad") {
    WavBuilder bad = Pcm16Wav(1, 22050, {1, 2, 3});
    bad.waveTag = "WAVX";
    AddWav("missing.wav", bad);
  } else if (kind == "mono-ima") {
    WavBuilder ima = ImaAdpcmWav(22050, 512, std::vector<uint8_t>(512, 0));
    ima.channels = 1;
    AddWav("missing.wav", ima);
  } else if (kind == "good") {
    AddWav("missing.wav", Pcm16Wav(1, 22050, {1, 2, 3, 4}));
  } else if (kind == "huge") {
    // Only four samples are stored, but the load must already fail on the declared size when it
    // creates the buffer.
    AddWav("missing.wav", Pcm16Wav(1, 22050, {1, 2, 3, 4}).WithDataSize(0xF0000000u));
  } else if (kind == "huge-ima") {
    // One byte over DirectSound's largest buffer, from a 1 KB file.
    AddWav("missing.wav",
           ImaAdpcmWav(22050, 1024, std::vector<uint8_t>(1024, 0)).WithDataSize(0x10000000u));
  } else if (kind == "empty") {
    AddWav("missing.wav", Pcm16Wav(1, 22050, {}));
  }
  if (c.operation != nullptr) ksound_test::FailNextCalls(c.operation, 1);
  const int before = LiveBuffers();
  EXPECT_EQ(Load("missing.wav", 0), c.printed);
  EXPECT_EQ(LiveBuffers(), before) << "voice 0 of a failed load is released";
  EXPECT_EQ(files.OpenFiles(), 0);
}

INSTANTIATE_TEST_SUITE_P(Steps, WavSoundLoadFailure, ::testing::ValuesIn(kLoadFailures),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WavSoundTest, FailedDuplicatesLeaveFewerVoices) {
  // The three faults take the duplicates for voices 1 to 3. Voice 0 is created and not duplicated,
  // so it is there, and the load still succeeds with voices 4 to 7.
  ksound_test::FailNextCalls("DuplicateSoundBuffer", 3);
  EXPECT_EQ(Load("beep.wav"), "");
  ASSERT_NE(loaded, nullptr);
  for (int i = 0; i < WavSound::kVoices; ++i)
    EXPECT_EQ(loaded->voices[i] != nullptr, i == 0 || i > 3) << "voice " << i;
  // Five voices play; the sixth play finds none free.
  for (int play = 0; play < 5; ++play) {
    // Plays skip the empty slots: the first takes voice 0, the second 1 + 3 = 4 and the fifth 4 +
    // 3 = 7.
    EXPECT_EQ(FindFreeVoice(loaded), play == 0 ? 0 : play + 3);
    WavSound::Play(loaded, 0, 0, 1);
  }
  EXPECT_EQ(FindFreeVoice(loaded), WavSound::kNoVoice);
  EXPECT_EQ(FindPlayingVoice(loaded), 0);
}

TEST_F(WavSoundTest, NullSoundAnswersMinusOne) {
  EXPECT_EQ(FindFreeVoice(nullptr), -1);
  EXPECT_EQ(FindPlayingVoice(nullptr), -1);
  EXPECT_EQ(WavSoundBusy(nullptr), 0);
  FreeWavSound(nullptr);
}

TEST_F(WavSoundTest, WalkTakesTheLowestVoiceInTheWantedState) {
  Load("beep.wav");
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(FindPlayingVoice(loaded), WavSound::kNoVoice);
  EXPECT_EQ(WavSoundBusy(loaded), 0);
  WavSound::Play(loaded, 0, 0, 1);
  WavSound::Play(loaded, 0, 0, 1);
  EXPECT_EQ(FindFreeVoice(loaded), 2);
  EXPECT_EQ(FindPlayingVoice(loaded), 0);
  EXPECT_EQ(WavSoundBusy(loaded), 1);
  // Voices 0 and 1 are playing. Stopping 0 makes it the lowest free voice again and leaves 1 as
  // the first playing one, which StopFirstPlaying then ends.
  loaded->voices[0]->Stop();
  EXPECT_EQ(FindFreeVoice(loaded), 0);
  EXPECT_EQ(FindPlayingVoice(loaded), 1);
  WavSound::StopFirstPlaying(loaded);
  EXPECT_EQ(FindPlayingVoice(loaded), WavSound::kNoVoice);
}

// A lost voice is neither free nor playing: the walks go past it, so the
// other voices still play, stop and report.
TEST_F(WavSoundTest, LostVoiceIsPassedOver) {
  Load("beep.wav");
  ASSERT_NE(loaded, nullptr);
  WavSound::Play(loaded, 0, 0, 1);
  WavSound::Play(loaded, 0, 0, 1);
  // Voice 2 is the one the next play would have taken, so that play has to land on voice 3.
  ksound_test::LoseBuffer(loaded->voices[2]);
  EXPECT_EQ(FindFreeVoice(loaded), 3);
  WavSound::Play(loaded, 0, 0, 1);
  DWORD status = 0;
  ASSERT_EQ(loaded->voices[3]->GetStatus(&status), DS_OK);
  EXPECT_TRUE(status & DSBSTATUS_PLAYING);

  ksound_test::LoseBuffer(loaded->voices[0]);
  EXPECT_EQ(FindPlayingVoice(loaded), 1);
  EXPECT_EQ(WavSoundBusy(loaded), 1);
  // Voice 0 is lost and voices 1 and 3 are playing, so the stop ends 1 and leaves 3.
  WavSound::StopFirstPlaying(loaded);
  ASSERT_EQ(loaded->voices[1]->GetStatus(&status), DS_OK);
  EXPECT_FALSE(status & DSBSTATUS_PLAYING) << "the stop reached past the lost voice";
  EXPECT_EQ(FindPlayingVoice(loaded), 3);
}

// A voice whose status cannot be read is passed over, not taken.
TEST_F(WavSoundTest, VoiceWithoutStatusIsPassedOver) {
  Load("beep.wav");
  ASSERT_NE(loaded, nullptr);
  // The fault is used up by one GetStatus call and the walk starts at voice 0, so only that voice
  // is unreadable and the answer is 1. The play after it reads voice 0 normally and takes it.
  ksound_test::FailNextCalls("GetStatus", 1);
  EXPECT_EQ(FindFreeVoice(loaded), 1);
  WavSound::Play(loaded, 0, 0, 1);  // voice 0
  ksound_test::FailNextCalls("GetStatus", 1);
  EXPECT_EQ(FindPlayingVoice(loaded), WavSound::kNoVoice);
  ksound_test::FailNextCalls("GetStatus", 1);
  EXPECT_EQ(FindFreeVoice(loaded), 1);
}

// A play fails either through an injected fault, named by operation, or, with operation null,
// through a pan or volume that DirectSound refuses.
struct PlayFailureCase {
  const char* name;
  const char* operation;
  LONG pan;
  LONG volume;
  const char* printed;
};

void PrintTo(const PlayFailureCase& c, std::ostream* os) { *os << c.name; }

// DirectSound takes a pan from -10000 to 10000 and a volume from -10000 to 0, so 10001, 100 and
// -10001 are out of range.
const PlayFailureCase kPlayFailures[] = {
    {"SetCurrentPosition", "SetCurrentPosition", 0, 0,
     "[Sound]\tWavSound::SetCurrentPosition failed!\n"},
    {"SetPan", "SetPan", 0, 0, "[Sound]\tWavSound::SetPan failed!\n"},
    {"SetVolume", "SetVolume", 0, 0, "[Sound]\tWavSound::SetVolume failed!\n"},
    {"Play", "Play", 0, 0, "[Sound]\tWavSound::Play failed!\n"},
    {"PanOutOfRange", nullptr, 10001, 0, "[Sound]\tWavSound::SetPan failed!\n"},
    {"VolumeAboveZero", nullptr, 0, 100, "[Sound]\tWavSound::SetVolume failed!\n"},
    {"VolumeBelowSilence", nullptr, 0, -10001, "[Sound]\tWavSound::SetVolume failed!\n"},
};

class WavSoundPlayFailure : public WavSoundTest,
                            public ::testing::WithParamInterface<PlayFailureCase> {};

TEST_P(WavSoundPlayFailure, PrintsAndDoesNotPlay) {
  const PlayFailureCase& c = GetParam();
  Load("beep.wav");
  ASSERT_NE(loaded, nullptr);
  if (c.operation != nullptr) ksound_test::FailNextCalls(c.operation, 1);
  EXPECT_EQ(Printed([&] { WavSound::Play(loaded, c.pan, c.volume, 0); }), c.printed);
  EXPECT_EQ(WavSoundBusy(loaded), 0);
  // The fault is spent and the failed play left its voice free, so an ordinary play succeeds.
  EXPECT_EQ(Printed([&] { WavSound::Play(loaded, 0, 0, 0); }), "") << "the next play works";
  EXPECT_EQ(WavSoundBusy(loaded), 1);
}

INSTANTIATE_TEST_SUITE_P(Steps, WavSoundPlayFailure, ::testing::ValuesIn(kPlayFailures),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WavSoundTest, SetPlayingVolumeFailureIsNotReported) {
  Load("beep.wav");
  ASSERT_NE(loaded, nullptr);
  WavSound::Play(loaded, 0, 0, 1);
  // A volume of 500 lies above the maximum of 0, so the buffer keeps the 0 it was played with. The
  // variable below starts at 1 so that a GetVolume that wrote nothing would show.
  EXPECT_EQ(Printed([&] { WavSound::SetPlayingVolume(loaded, 500); }), "");
  LONG volume = 1;
  ASSERT_EQ(loaded->voices[0]->GetVolume(&volume), DS_OK);
  EXPECT_EQ(volume, 0);
  WavSound::SetPlayingVolume(loaded, -700);
  ASSERT_EQ(loaded->voices[0]->GetVolume(&volume), DS_OK);
  EXPECT_EQ(volume, -700);
}

// Without a device a load fails at once, before the file is touched.
class WavSoundWithoutDevice : public EffectsContextTest {
 protected:
  WavSoundWithoutDevice() : EffectsContextTest("none") {}
};

TEST_F(WavSoundWithoutDevice, LoadSaysThereIsNoDevice) {
  ASSERT_EQ(context->DeviceCreated(), 0);
  AddWav("beep.wav", Pcm16Wav(1, 22050, {1, 2, 3, 4}));
  WavSound* sound = nullptr;
  const std::string printed =
      Printed([&] { EXPECT_EQ(LoadWavSound(Path("beep.wav").c_str(), &sound), 0); });
  EXPECT_EQ(printed,
            "[Sound]\tWavSound::Load pDirectSound failed!\n"
            "[Sound]\tLoad wav failed beep.wav\n");
  // The missing device is noticed first, so even a file that exists is not opened.
  EXPECT_EQ(files.openCalls, 0);
}

}  // namespace

}  // namespace ksound
