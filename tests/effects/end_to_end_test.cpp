// Effects through ISound on the manual output: what is heard, when, how long
// and how loud, in virtual time.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "effects/ima_adpcm.h"
#include "effects_fixture.h"
#include "platform/portable/kernel/clock.h"

namespace ksound {

namespace {

class EffectsEndToEnd : public EffectsSoundSystemTest {
 protected:
  void SetUp() override {
    EffectsSoundSystemTest::SetUp();
    ASSERT_EQ(initResult, 1);
    ASSERT_EQ(ksound_test::PrimaryFormat().nSamplesPerSec, 22050u);
  }

  // Pan and volume are in hundredths of a decibel: the defaults mean centre and no attenuation,
  // and -600 is 6 dB down.
  void Play(const std::string& name, LONG pan = 0, LONG volume = 0, int loop = 0) {
    sound->PlaySound(Path(name).c_str(), pan, volume, loop);
  }
  void Stop(const std::string& name) { sound->StopSound(Path(name).c_str()); }
  int Playing(const std::string& name) { return sound->IsSoundPlaying(Path(name).c_str()); }

  // A 16-bit mono effect holding value in every one of its frames.
  void AddConstant(const std::string& name, int16_t value, size_t frames) {
    AddWav(name, Pcm16Wav(1, 22050, std::vector<int16_t>(frames, value)));
  }
};

// Every sample of channel within [begin, end) lies within tolerance of value.
::testing::AssertionResult Holds(const std::vector<int16_t>& stereo, size_t begin, size_t end,
                                 int value, int tolerance) {
  // Stops at the first sample that is off. The caller keeps end within the captured frames, since
  // nothing is clamped here as it is in Rms and PeakAbs.
  for (size_t frame = begin; frame < end; ++frame) {
    for (int channel = 0; channel < 2; ++channel) {
      const int sample = stereo[frame * 2 + channel];
      if (std::abs(sample - value) > tolerance)
        return ::testing::AssertionFailure()
               << "frame " << frame << " channel " << channel << ": " << sample << ", expected "
               << value << " +- " << tolerance;
    }
  }
  return ::testing::AssertionSuccess();
}

TEST_F(EffectsEndToEnd, EightBitMono11025IsHeardAtItsTimeLengthAndLevel) {
  // 0.1 s of a 441 Hz tone, peak 100 steps around the 8-bit midpoint 128.
  std::vector<uint8_t> samples;
  // With a peak of 100 the bytes stay between 28 and 228, so the cast does not wrap.
  for (int16_t s : SineWave(11025, 441, 100, 1102, 1))
    samples.push_back(static_cast<uint8_t>(128 + s));
  AddWav("tone8.wav", Pcm8Wav(1, 11025, samples));

  const std::vector<int16_t> before = Listen(1000);
  EXPECT_EQ(PeakAbs(before, 0, before.size()), 0);
  Play("tone8.wav");
  const std::vector<int16_t> heard = Listen(4000);
  const std::vector<int16_t> left = Channel(heard, 0);
  const std::vector<int16_t> right = Channel(heard, 1);
  EXPECT_EQ(left, right) << "a mono effect at centre pan is the same on both sides";

  // 1102 frames at 11025 Hz last 2204 frames at 22050 Hz.
  const auto span = AudibleSpan(left, 2000);
  // A tone that starts near zero needs a frame or two to pass the threshold of 2000, so the first
  // audible frame may be as late as 3.
  EXPECT_LE(span.first, 3u);
  EXPECT_NEAR(static_cast<double>(span.second), 2204, 6);
  // 8-bit steps are 256 apart in 16 bits: RMS 100 x 256 / sqrt 2.
  EXPECT_NEAR(Rms(left, 100, 2100), 100 * 256 / std::sqrt(2.0), 18102 * 0.05);
  EXPECT_EQ(PeakAbs(left, 2220, left.size()), 0) << "silent after the end";
  EXPECT_EQ(Playing("tone8.wav"), 0);
}

TEST_F(EffectsEndToEnd, SixteenBitStereo22050IsHeardSampleForSample) {
  std::vector<int16_t> signal;
  const std::vector<int16_t> left = SineWave(22050, 500, 10000, 2205, 1);
  const std::vector<int16_t> right = SineWave(22050, 1200, 4000, 2205, 1);
  for (size_t i = 0; i < left.size(); ++i) {
    // The offsets keep both sides in range: the left reaches 13000 at most and the right -6000 at
    // least.
    signal.push_back(static_cast<int16_t>(left[i] + 3000));  // offset: audible from frame 0
    signal.push_back(static_cast<int16_t>(right[i] - 2000));
  }
  AddWav("stereo.wav", Pcm16Wav(2, 22050, signal));

  Listen(500);
  Play("stereo.wav");
  const std::vector<int16_t> heard = Listen(3000);
  // 3000 stereo frames are 6000 samples. The check is fatal because the loop below indexes heard
  // by the 4410 samples of the signal.
  ASSERT_EQ(heard.size(), 6000u);
  for (size_t i = 0; i < signal.size(); ++i)
    ASSERT_NEAR(heard[i], signal[i], 1) << "frame " << i / 2 << " channel " << i % 2;
  EXPECT_EQ(PeakAbs(heard, signal.size(), heard.size()), 0);
}

// The portable mix runs at the output's rate, as Windows' does at the
// card's: at the manual output's 48000 Hz, a 44.1 kHz effect keeps the
// content above the 11 kHz that its 22050 Hz primary format could carry.
class EffectsAtTheOutputRate : public EffectsSoundSystemTest {
 protected:
  EffectsAtTheOutputRate() : EffectsSoundSystemTest("manual") {}
};

TEST_F(EffectsAtTheOutputRate, AFifteenKilohertzToneOfA44100HzEffectIsHeardAtFullLevel) {
  ASSERT_EQ(initResult, 1);
  ASSERT_EQ(ksound_test::MixRate(), 48000u);
  const double peak = 20000;
  AddWav("bright.wav", Pcm16Wav(1, 44100, SineWave(44100, 15000, peak, 44100, 1)));
  sound->PlaySound(Path("bright.wav").c_str(), 0, 0, 0);
  // Half a second of the primary format: 24000 frames of the mix.
  const std::vector<int16_t> heard = Listen(11025);
  ASSERT_EQ(heard.size(), 48000u);
  std::vector<int16_t> left = Channel(heard, 0);
  left.erase(left.begin(), left.begin() + 1000);
  // The tone's RMS against a full-level sine's: within 0.1 dB.
  EXPECT_NEAR(20 * std::log10(Rms(left, 0, left.size()) / (peak / std::sqrt(2.0))), 0.0, 0.1);
}

TEST_F(EffectsEndToEnd, StereoImaAdpcmIsHeardAsDecoded) {
  std::vector<int16_t> signal;
  const std::vector<int16_t> left = SineWave(22050, 300, 6000, 3 * 1017, 1);
  const std::vector<int16_t> right = SineWave(22050, 700, 9000, 3 * 1017, 1);
  for (size_t i = 0; i < left.size(); ++i) {
    signal.push_back(left[i]);
    signal.push_back(right[i]);
  }
  // A 1024-byte block holds 1017 frames: its 8 header bytes carry the first frame, and the other
  // 1016 bytes hold two nibbles each, shared by two channels. Decoded to 16-bit stereo that is
  // 1017 x 4 = 4068 bytes.
  const std::vector<uint8_t> blocks = EncodeImaAdpcmStereo(signal, 1024);
  ASSERT_EQ(blocks.size(), 3u * 1024);
  AddWav("ima.wav", ImaAdpcmWav(22050, 1024, blocks));
  std::vector<int16_t> decoded(3 * 1017 * 2);
  // IMA ADPCM is lossy, so the mix is compared with the decoder's own output and not with the
  // signal. The RMS checks at the end tie that output back to the original tones, which a mistake
  // in the decoder would otherwise escape.
  ASSERT_EQ(DecodeImaAdpcm(blocks.data(), blocks.size(), decoded.data(), 1024), 3u * 4068);

  Play("ima.wav");
  const std::vector<int16_t> heard = Listen(4000);
  for (size_t i = 0; i < decoded.size(); ++i)
    ASSERT_NEAR(heard[i], decoded[i], 1) << "frame " << i / 2 << " channel " << i % 2;
  EXPECT_EQ(PeakAbs(heard, decoded.size(), heard.size()), 0) << "3051 frames long";
  // The encoding follows the tones closely.
  EXPECT_NEAR(Rms(Channel(heard, 0), 0, 3051), 6000 / std::sqrt(2.0), 150);
  EXPECT_NEAR(Rms(Channel(heard, 1), 0, 3051), 9000 / std::sqrt(2.0), 200);
}

TEST_F(EffectsEndToEnd, PanAndVolumeReachTheVoice) {
  AddConstant("dc.wav", 8000, 4000);
  Play("dc.wav", -10000, 0);
  std::vector<int16_t> heard = Listen(1000);
  EXPECT_NEAR(Rms(Channel(heard, 0), 10, 1000), 8000, 10) << "left full";
  EXPECT_EQ(PeakAbs(Channel(heard, 1), 0, 1000), 0) << "right silent";
  // The first play has 3000 of its 4000 frames left and would add to the next one if it were not
  // stopped.
  sound->StopAllSounds();

  Play("dc.wav", 0, -600);  // -6 dB
  heard = Listen(1000);
  // 10 to the power -0.3 is about 0.501, so both sides should sit near 4010.
  EXPECT_NEAR(Rms(Channel(heard, 0), 10, 1000), 8000 * std::pow(10.0, -600 / 2000.0), 40);
  EXPECT_NEAR(Rms(Channel(heard, 1), 10, 1000), 8000 * std::pow(10.0, -600 / 2000.0), 40);
}

TEST_F(EffectsEndToEnd, NinthSimultaneousPlayIsDropped) {
  AddConstant("dc.wav", 1000, 4410);
  const std::string printed = Printed([&] {
    // Each play takes a voice of its own and they add up: eight at 1000 give 8000, while a ninth
    // would give 9000. The extra play is dropped without a printed line.
    for (int i = 0; i < 9; ++i) Play("dc.wav");
  });
  EXPECT_EQ(printed, "");
  const std::vector<int16_t> heard = Listen(2000);
  EXPECT_TRUE(Holds(heard, 0, 2000, 8000, 8)) << "eight voices, not nine";
  // Once they end, all eight are free again from their start.
  Listen(3000);
  EXPECT_EQ(Playing("dc.wav"), 0);
  for (int i = 0; i < 9; ++i) Play("dc.wav");
  EXPECT_TRUE(Holds(Listen(100), 0, 100, 8000, 8));
}

TEST_F(EffectsEndToEnd, StopAndVolumeReachOnlyTheLowestPlayingVoice) {
  AddConstant("dc.wav", 1000, 2205);
  Play("dc.wav", 0, 0, 1);      // voice 0: 1000
  Play("dc.wav", 0, -2000, 1);  // voice 1: -20 dB, 100
  EXPECT_TRUE(Holds(Listen(500), 0, 500, 1100, 4));

  // -1000 is a factor of 0.316, so voice 0 falls to 316 and the sum with the untouched voice 1 is
  // 416. Had both voices been set, the sum would be 632.
  sound->SetSoundVolume(Path("dc.wav").c_str(), -1000);  // voice 0 only: 316
  EXPECT_TRUE(Holds(Listen(500), 10, 500, 416, 4));

  Stop("dc.wav");  // voice 0
  EXPECT_TRUE(Holds(Listen(500), 10, 500, 100, 2));
  EXPECT_EQ(Playing("dc.wav"), 1);
  // With voice 0 stopped, voice 1 is now the lowest one playing, so the same call reaches it.
  Stop("dc.wav");  // voice 1
  EXPECT_TRUE(Holds(Listen(500), 10, 500, 0, 0));
  EXPECT_EQ(Playing("dc.wav"), 0);
  sound->SetSoundVolume(Path("dc.wav").c_str(), -500);  // nothing plays: nothing happens
  Stop("dc.wav");
}

TEST_F(EffectsEndToEnd, LoopedPlayLastsUntilStopped) {
  AddConstant("short.wav", 1500, 100);
  Play("short.wav", 0, 0, 1);
  // Three seconds are 66150 frames, over 661 passes through the 100-frame file. A gap where the
  // loop joins would show as a dip below 1500.
  const std::vector<int16_t> heard = Listen(22050 * 3);
  EXPECT_TRUE(Holds(heard, 0, 22050 * 3, 1500, 2));
  EXPECT_EQ(Playing("short.wav"), 1);
  Stop("short.wav");
  EXPECT_TRUE(Holds(Listen(1000), 5, 1000, 0, 0));
  EXPECT_EQ(Playing("short.wav"), 0);
}

TEST_F(EffectsEndToEnd, FinishedVoiceIsReusedFromItsStart) {
  std::vector<int16_t> ramp;
  // Every frame has a value of its own, from 100 to 20080, so a voice that resumed anywhere but at
  // its start would be seen at once.
  for (int i = 0; i < 1000; ++i) ramp.push_back(static_cast<int16_t>(100 + i * 20));
  AddWav("ramp.wav", Pcm16Wav(1, 22050, ramp));
  Play("ramp.wav");
  Listen(1500);
  EXPECT_EQ(Playing("ramp.wav"), 0);
  Play("ramp.wav");
  const std::vector<int16_t> left = Channel(Listen(1200), 0);
  for (size_t i = 0; i < ramp.size(); ++i) ASSERT_NEAR(left[i], ramp[i], 1) << i;
  EXPECT_EQ(PeakAbs(left, 1000, 1200), 0);
}

TEST_F(EffectsEndToEnd, StopAllSoundsStopsTheLowestVoiceOfEach) {
  AddConstant("a.wav", 1000, 2205);
  AddConstant("b.wav", 300, 2205);
  Play("a.wav", 0, 0, 1);
  Play("a.wav", 0, 0, 1);
  Play("b.wav", 0, 0, 1);
  EXPECT_TRUE(Holds(Listen(200), 0, 200, 2300, 4));
  // Of 1000 + 1000 + 300 one voice of a.wav is left: each sound loses one voice, not all of them.
  sound->StopAllSounds();
  EXPECT_TRUE(Holds(Listen(200), 10, 200, 1000, 2));
  EXPECT_EQ(Playing("a.wav"), 1);
  EXPECT_EQ(Playing("b.wav"), 0);
}

TEST_F(EffectsEndToEnd, MinimisedSystemRefusesNewPlaysOnly) {
  AddConstant("a.wav", 1000, 2205);
  AddConstant("b.wav", 2000, 2205);
  AddConstant("c.wav", 3000, 2205);
  Play("a.wav", 0, 0, 1);
  EXPECT_TRUE(Holds(Listen(100), 0, 100, 1000, 2));

  KSoundPortableSetWindowMinimised(TestWindow(), 1);
  // FrameUpdate follows each change of the window state, here and when the window is restored,
  // before the test expects plays to be refused or accepted.
  sound->FrameUpdate();
  const int opened = files.openCalls;
  Play("b.wav");
  // If this were accepted, a second voice would raise the mix from 1000 to 2000.
  Play("a.wav", 0, 0, 1);
  EXPECT_EQ(files.openCalls, opened) << "PlaySound neither loads nor plays";
  EXPECT_TRUE(Holds(Listen(200), 0, 200, 1000, 2)) << "what played goes on";

  EXPECT_EQ(Playing("b.wav"), 0);
  EXPECT_EQ(files.openCalls, opened + 1) << "IsSoundPlaying loads";
  // c.wav has not been touched before, so the extra open can only come from this call.
  Stop("c.wav");
  EXPECT_EQ(files.openCalls, opened + 2) << "StopSound loads";
  sound->SetSoundVolume(Path("a.wav").c_str(), -2000);
  EXPECT_TRUE(Holds(Listen(200), 10, 200, 100, 2)) << "SetSoundVolume still works";
  Stop("a.wav");
  EXPECT_TRUE(Holds(Listen(200), 10, 200, 0, 0)) << "StopSound still works";

  KSoundPortableSetWindowMinimised(TestWindow(), 0);
  sound->FrameUpdate();
  // b.wav was loaded by the IsSoundPlaying call above and a.wav is stopped, so the level is that
  // of b.wav alone.
  Play("b.wav");
  EXPECT_TRUE(Holds(Listen(200), 0, 200, 2000, 2));
}

TEST_F(EffectsEndToEnd, VolumeOfSilenceLoadsWithoutPlaying) {
  AddConstant("a.wav", 1000, 2205);
  const std::string printed = Printed([&] {
    // -10000 is the silent end of the scale and -20000 lies beyond it. Both count as silence and
    // not as errors, and no voice is started.
    Play("a.wav", 0, -10000);
    Play("a.wav", 0, -20000);
  });
  EXPECT_EQ(printed, "");
  EXPECT_EQ(files.openCalls, 1) << "loaded once";
  EXPECT_EQ(Playing("a.wav"), 0);
  // PeakAbs counts samples and not frames: 500 stereo frames are 1000 samples.
  EXPECT_EQ(PeakAbs(Listen(500), 0, 1000), 0);
}

TEST_F(EffectsEndToEnd, VolumeAboveZeroFailsAndIsNotHeard) {
  AddConstant("a.wav", 1000, 2205);
  // Volumes only attenuate, so 0 is the top of the range and 100 is refused. The failure is
  // printed and the sound is not started at some other level.
  EXPECT_EQ(Printed([&] { Play("a.wav", 0, 100); }), "[Sound]\tWavSound::SetVolume failed!\n");
  EXPECT_EQ(Playing("a.wav"), 0);
  EXPECT_EQ(PeakAbs(Listen(500), 0, 1000), 0);
}

TEST_F(EffectsEndToEnd, FailedLoadIsReportedOnceAndStaysCached) {
  WavBuilder bad = Pcm16Wav(1, 22050, {1, 2, 3, 4});
  bad.formatTag = 3;
  AddWav("bad.wav", bad);
  EXPECT_EQ(Printed([&] { Play("bad.wav"); }),
            "[Sound]\tWavSound::Open wav file failed bad.wav\n"
            "[Sound]\tLoad wav failed bad.wav\n");
  const std::string again = Printed([&] {
    Play("bad.wav");
    Stop("bad.wav");
    EXPECT_EQ(Playing("bad.wav"), 0);
  });
  EXPECT_EQ(again, "");
  EXPECT_EQ(files.openCalls, 1);
  // The failed load must have closed the file it opened.
  EXPECT_EQ(files.OpenFiles(), 0);
}

// Every layout the reader refuses fails its first call with the open and load
// lines; later calls of every kind neither open the file again nor print.
TEST_F(EffectsEndToEnd, RefusedLayoutsFailOnceAndStayCached) {
  const WavBuilder pcm = Pcm16Wav(1, 22050, std::vector<int16_t>(100, 1000));
  const WavBuilder ima =
      ImaAdpcmWav(22050, 1024, EncodeImaAdpcmStereo(SineWave(22050, 300, 5000, 1017, 2), 1024));
  std::vector<std::pair<std::string, WavBuilder>> layouts;
  WavBuilder wav = pcm;
  // A plain WAV header takes 44 bytes, so 30 cuts it inside the format chunk.
  wav.truncateTo = 30;
  layouts.push_back({"truncated-header", wav});
  wav = pcm;
  wav.riffTag = "RIFX";
  layouts.push_back({"riff-tag", wav});
  wav = pcm;
  wav.waveTag = "WAVF";
  layouts.push_back({"wave-tag", wav});
  wav = pcm;
  wav.middleTag = "LIST";
  // The chunk itself is well formed: INFO, ISFT, a length of 4 and four bytes of text make 16.
  // What the reader refuses is its place between the format and the data.
  wav.middleSizeField = 16;
  wav.middleContent = {'I', 'N', 'F', 'O', 'I', 'S', 'F', 'T', 4, 0, 0, 0, 'k', 's', 0, 0};
  layouts.push_back({"list-chunk", wav});
  wav = ima;
  wav.formatChunkBytes = 20;
  wav.extraSize = 2;
  // F9 03 is 1017 in little-endian order, the frames in a 1024-byte block. The usual 20-byte IMA
  // format chunk is refused too.
  wav.formatExtra = {0xF9, 0x03};
  layouts.push_back({"format-chunk-20", wav});
  wav = pcm;
  wav.formatTag = 3;
  wav.bitsPerSample = 32;
  layouts.push_back({"format-tag-3", wav});
  layouts.push_back({"format-size-4g", Pcm16Wav(1, 22050, {1, 2}).WithFormatSize(0xFFFFFFFFu)});
  // 4 is shorter than the 8 header bytes. 12 and 1020 leave 4 and 1012 bytes after them, which do
  // not divide into 8-byte pairs of left and right groups; 1024 leaves 1016, which does.
  for (uint16_t blockAlign : {4, 12, 1020}) {
    wav = ima;
    wav.blockAlign = blockAlign;
    layouts.push_back({"block-align-" + std::to_string(blockAlign), wav});
  }

  for (const auto& layout : layouts) {
    // Each layout has a file name of its own, so a cached failure cannot stand in for the next
    // one.
    const std::string name = layout.first + ".wav";
    AddWav(name, layout.second);
    const int opened = files.openCalls;
    EXPECT_EQ(Printed([&] { Play(name); }), "[Sound]\tWavSound::Open wav file failed " + name +
                                                "\n[Sound]\tLoad wav failed " + name + "\n");
    const std::string again = Printed([&] {
      Play(name);
      Stop(name);
      sound->SetSoundVolume(Path(name).c_str(), -100);
      EXPECT_EQ(Playing(name), 0) << name;
    });
    EXPECT_EQ(again, "") << name;
    EXPECT_EQ(files.openCalls, opened + 1) << name << " is not opened again";
  }
  EXPECT_EQ(files.OpenFiles(), 0);
  EXPECT_EQ(PeakAbs(Listen(200), 0, 400), 0);
}

// A data chunk that claims more than the file holds: the buffer has the
// declared length, the samples that are there play, the rest is the silence
// the new buffer started with.
TEST_F(EffectsEndToEnd, DataLargerThanTheFilePlaysWhatItHolds) {
  // 500 frames take 1000 bytes, while the declared 4000 bytes make a buffer of 2000 frames.
  AddWav("short.wav", Pcm16Wav(1, 22050, std::vector<int16_t>(500, 4000)).WithDataSize(4000));
  const std::vector<int16_t> tone = SineWave(22050, 600, 7000, 2 * 1017, 2);
  const std::vector<uint8_t> blocks = EncodeImaAdpcmStereo(tone, 1024);
  // Two whole blocks and half of a third arrive; the buffer is five blocks long.
  std::vector<uint8_t> cut(blocks.begin(), blocks.end());
  // The half block is filled with 0x77, the largest upward steps, so decoding it would be plainly
  // heard.
  cut.resize(2 * 1024 + 512, 0x77);
  // The declared size counts decoded bytes: 5 x 4068 is 5085 stereo frames.
  AddWav("short-ima.wav", ImaAdpcmWav(22050, 1024, cut).WithDataSize(5 * 4068));
  std::vector<int16_t> decoded(2 * 1017 * 2);
  ASSERT_EQ(DecodeImaAdpcm(blocks.data(), 2 * 1024, decoded.data(), 1024), 2u * 4068);

  Play("short.wav");
  std::vector<int16_t> heard = Listen(1900);
  EXPECT_TRUE(Holds(heard, 0, 500, 4000, 2));
  EXPECT_TRUE(Holds(heard, 502, 1900, 0, 0));
  EXPECT_EQ(Playing("short.wav"), 1) << "2000 frames long, as declared";
  // 1900 + 200 frames pass the declared 2000, so the sound ends only now, long after its last real
  // sample.
  Listen(200);
  EXPECT_EQ(Playing("short.wav"), 0);

  Play("short-ima.wav");
  heard = Listen(5 * 1017 - 100);
  for (size_t i = 0; i < decoded.size(); ++i)
    ASSERT_NEAR(heard[i], decoded[i], 1) << "frame " << i / 2 << " channel " << i % 2;
  EXPECT_TRUE(Holds(heard, 2 * 1017 + 2, 5 * 1017 - 100, 0, 0))
      << "the partial block is not decoded";
  EXPECT_EQ(Playing("short-ima.wav"), 1);
  Listen(200);
  EXPECT_EQ(Playing("short-ima.wav"), 0);
}

TEST_F(EffectsEndToEnd, UnknownPathDoesNothing) {
  EXPECT_EQ(Printed([&] {
              Play("nowhere.wav");
              EXPECT_EQ(Playing("nowhere.wav"), 0);
            }),
            "");
  // An unknown path is turned away before any open, and unlike a file that fails to load it prints
  // nothing.
  EXPECT_EQ(files.openCalls, 0);
}

// The call to make fail, and the exact text that one Play must print for it.
struct LoadFaultCase {
  const char* operation;
  const char* printed;
};

TEST_F(EffectsEndToEnd, LoadStepFailuresAreReportedThroughPlaySound) {
  const LoadFaultCase cases[] = {
      {"CreateSoundBuffer",
       "[Sound]\tWavSound::CreateSoundBuffer failed f0.wav\n[Sound]\tLoad wav failed f0.wav\n"},
      {"Lock", "[Sound]\tLoad wav failed f1.wav\n"},
      {"Unlock", "[Sound]\tLoad wav failed f2.wav\n"},
  };
  int index = 0;
  for (const LoadFaultCase& c : cases) {
    // The expected texts name f0, f1 and f2, so the order of the cases matters. A new name each
    // time also avoids the cached failure of the case before.
    const std::string name = "f" + std::to_string(index++) + ".wav";
    AddConstant(name, 1000, 2205);
    ksound_test::FailNextCalls(c.operation, 1);
    EXPECT_EQ(Printed([&] { Play(name); }), c.printed) << c.operation;
    EXPECT_EQ(Playing(name), 0);
  }
  // When Lock or Unlock fails the buffer already exists, so the failed load has to release it.
  EXPECT_EQ(ksound_test::CountLiveObjects().buffers, baseline.buffers);
}

TEST_F(EffectsEndToEnd, FailedDuplicatesPlayWithFewerVoices) {
  AddConstant("a.wav", 1000, 4410);
  // Voice 0 is the original buffer and voices 1 to 7 are duplicates of it. The first five
  // duplicates fail, which leaves three voices, and the eight plays reach 3 x 1000.
  ksound_test::FailNextCalls("DuplicateSoundBuffer", 5);
  for (int i = 0; i < 8; ++i) Play("a.wav");
  EXPECT_TRUE(Holds(Listen(100), 0, 100, 3000, 4)) << "voices 0, 6 and 7";
}

// When the card is taken from the library every buffer is lost: the voices
// fall silent, and the next play restores them, reads the samples again and
// is heard, with one line for the loss.
TEST_F(EffectsEndToEnd, LostEffectIsRestoredAndHeardAtItsNextPlay) {
  AddConstant("dc.wav", 6000, 2000);
  Play("dc.wav", 0, 0, 1);
  EXPECT_TRUE(Holds(Listen(100), 0, 100, 6000, 2));
  ksound_test::LoseEveryBuffer();
  EXPECT_EQ(PeakAbs(Listen(100), 0, 200), 0);
  EXPECT_EQ(Playing("dc.wav"), 0);
  EXPECT_EQ(Printed([&] { Play("dc.wav"); }), "[Sound]\tWavSound buffer lost, restored dc.wav\n");
  EXPECT_EQ(files.openCalls, 2) << "the samples are read again";
  EXPECT_TRUE(Holds(Listen(1000), 0, 1000, 6000, 2));
  EXPECT_EQ(Playing("dc.wav"), 1);
  EXPECT_EQ(Printed([&] { Play("dc.wav"); }), "");
  EXPECT_EQ(files.openCalls, 2);
}

struct LostEffectFailure {
  const char* name;
  std::function<void(MemoryFileSystem&)> fail;
  std::function<void(MemoryFileSystem&)> mend;
  const char* line;
};

// A recovery that fails says so once, plays nothing (the restored memory may
// hold anything), and is tried again at every play until it works.
TEST_F(EffectsEndToEnd, FailedRecoveryIsReportedOnceAndRetriedAtEachPlay) {
  const WavBuilder wav = Pcm16Wav(1, 22050, std::vector<int16_t>(2000, 6000));
  const LostEffectFailure cases[] = {
      {"Restore keeps failing",
       [](MemoryFileSystem&) { ksound_test::FailNextCalls("Restore", 100); },
       [](MemoryFileSystem&) { ksound_test::ClearFaults(); },
       "[Sound]\tWavSound buffer lost, Restore failed dc.wav\n"},
      {"the file changed its length",
       [](MemoryFileSystem& f) {
         f.AddFile("dc.wav", Pcm16Wav(1, 22050, std::vector<int16_t>(10, 6000)).Build(), 1);
       },
       [&wav](MemoryFileSystem& f) { f.AddFile("dc.wav", wav.Build(), 1); },
       "[Sound]\tWavSound buffer lost, refill failed dc.wav\n"},
      {"Lock keeps failing", [](MemoryFileSystem&) { ksound_test::FailNextCalls("Lock", 100); },
       [](MemoryFileSystem&) { ksound_test::ClearFaults(); },
       "[Sound]\tWavSound buffer lost, refill failed dc.wav\n"},
  };
  for (const LostEffectFailure& c : cases) {
    SCOPED_TRACE(c.name);
    files.AddFile("dc.wav", wav.Build(), 1);
    sound->Init(TestWindow(), &files);  // drops the cached effect
    Play("dc.wav");
    Listen(3000);
    ksound_test::LoseEveryBuffer();
    c.fail(files);
    EXPECT_EQ(Printed([&] {
                Play("dc.wav");
                Play("dc.wav");
              }),
              c.line);
    EXPECT_EQ(PeakAbs(Listen(500), 0, 1000), 0);
    c.mend(files);
    EXPECT_EQ(Printed([&] { Play("dc.wav"); }), "[Sound]\tWavSound buffer lost, restored dc.wav\n");
    EXPECT_TRUE(Holds(Listen(500), 0, 500, 6000, 2));
  }
}

// The game's file as the effect is read: reads that come short are read on,
// and the effect is heard whole; a read that fails (a count above the one
// asked for) fails the load with a line, and the failure stays cached as
// any failed load does.
TEST_F(EffectsEndToEnd, ReadsOfTheGamesFileThatComeShortOrFail) {
  struct Case {
    const char* name;
    FileFault fault;
    const char* printed;
  };
  const Case cases[] = {
      {"short reads", FileFault{FileFault::kShortReads, 7}, ""},
      {"a failed read of the samples", FileFault{FileFault::kErrorAt, 44},
       "[Sound]\tWavSound read error dc.wav\n[Sound]\tLoad wav failed dc.wav\n"},
      {"a count above the one asked", FileFault{FileFault::kOverReport, 44},
       "[Sound]\tWavSound read error dc.wav\n[Sound]\tLoad wav failed dc.wav\n"},
      {"a failed read of the headers", FileFault{FileFault::kErrorAt, 12},
       "[Sound]\tWavSound::Open wav file failed dc.wav\n[Sound]\tLoad wav failed dc.wav\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sound->Init(TestWindow(), &files);  // drops the cached effect
    AddConstant("dc.wav", 5000, 2000);
    files.SetFault("dc.wav", c.fault);
    EXPECT_EQ(Printed([&] { Play("dc.wav"); }), c.printed);
    const std::vector<int16_t> heard = Listen(2200);
    if (c.printed[0] == 0) {
      EXPECT_TRUE(Holds(heard, 0, 2000, 5000, 2));
    } else {
      EXPECT_EQ(PeakAbs(heard, 0, heard.size()), 0);
      EXPECT_EQ(Printed([&] { Play("dc.wav"); }), "");
    }
    EXPECT_EQ(files.OpenFiles(), 0);
  }
}

TEST_F(EffectsEndToEnd, ReleaseFreesEveryVoiceAndTheDevice) {
  AddConstant("a.wav", 1000, 2205);
  AddConstant("b.wav", 1000, 2205);
  Play("a.wav", 0, 0, 1);
  Play("b.wav");
  // Loading a sound makes all eight of its voices at once, so two sounds add 16 buffers although
  // only two voices play.
  EXPECT_EQ(ksound_test::CountLiveObjects().buffers, baseline.buffers + 16);
  sound->Release();
  // Cleared so that TearDown does not release the object a second time.
  sound = nullptr;
  // Zero and not the baseline, because Release must also free what Init created.
  EXPECT_EQ(ksound_test::CountLiveObjects().buffers, 0);
  EXPECT_EQ(ksound_test::CountLiveObjects().devices, 0);
}

// The virtual clock starts at the parameter, so that the wrap of timeGetTime
// can fall inside the 100 s of idling.
class EffectsSweep : public EffectsEndToEnd, public ::testing::WithParamInterface<DWORD> {
 protected:
  void SetUp() override {
    EffectsEndToEnd::SetUp();
    // Straight to the start time: at 1000 frames a second one frame is a
    // millisecond, and nothing plays yet to be mixed.
    ksound_portable::AdvanceVirtualClock(GetParam(), 1000);
    // The expected wrap positions hold only if the clock stands exactly at the parameter.
    ASSERT_EQ(timeGetTime(), GetParam());
  }
};

// More than 256 files: the 513th counted lookup sweeps what was idle for
// 100 s, keeping what was used 99999 ms ago and what plays.
TEST_P(EffectsSweep, IdleSoundsAreSweptInVirtualTime) {
  const int kFiles = 300;
  for (int i = 0; i < kFiles; ++i) AddConstant("f" + std::to_string(i) + ".wav", 500, 200);
  const DWORD start = timeGetTime();
  // The first call for each file loads it and marks it used at start. Entries 257 to 300 give the
  // 44 counted lookups.
  for (int i = 0; i < kFiles; ++i) Playing("f" + std::to_string(i) + ".wav");
  // Lookups are counted from the 257th entry on: 44 so far.
  Play("f0.wav", 0, 0, 1);  // 45: plays until stopped
  ASSERT_EQ(files.openCalls, kFiles);
  AdvanceClockTo(start, 1);
  Playing("f1.wav");  // 46: used at start + 1
  AdvanceClockTo(start, 100000);
  // The test separates 99999 ms from 100000 ms, so the clock must land exactly. The unsigned
  // subtraction stays right across the wrap.
  ASSERT_EQ(timeGetTime() - start, 100000u);
  // 466 lookups bring the count from 46 to 512 and keep f2 freshly used.
  for (int i = 47; i <= 512; ++i) Playing("f2.wav");
  EXPECT_EQ(files.openCalls, kFiles) << "no sweep before the 513th counted lookup";
  Playing("f4.wav");  // 513: sweeps, f4 itself just used
  EXPECT_EQ(files.openCalls, kFiles);

  Playing("f5.wav");
  EXPECT_EQ(files.openCalls, kFiles + 1) << "idle 100000 ms: swept and loaded again";
  Playing("f299.wav");
  EXPECT_EQ(files.openCalls, kFiles + 2);
  // Used at start + 1, so it is one millisecond short of the limit.
  Playing("f1.wav");
  EXPECT_EQ(files.openCalls, kFiles + 2) << "idle 99999 ms: kept";
  // f0 was last looked up at start, as long ago as f5; only its playing voice saves it.
  EXPECT_EQ(Playing("f0.wav"), 1);
  EXPECT_EQ(files.openCalls, kFiles + 2) << "playing: kept, however old";
  Playing("f2.wav");
  Playing("f4.wav");
  EXPECT_EQ(files.openCalls, kFiles + 2);
  EXPECT_TRUE(Holds(Listen(100), 0, 100, 500, 2)) << "the looped sound still plays";
}

// After AtZero, the clock wraps to 0 at 50001 ms, at exactly 100000 ms when the sweep happens, and
// at 1 ms when f1 is used. An age found by comparing raw clock values would go wrong in these
// runs.
INSTANTIATE_TEST_SUITE_P(ClockStarts, EffectsSweep,
                         ::testing::Values(0u, 0xFFFFFFFFu - 50000u, 0xFFFFFFFFu - 99999u,
                                           0xFFFFFFFFu),
                         [](const auto& info) {
                           // Test names must be unique and may hold only letters, digits and
                           // underscores, so the index stands in for the start value.
                           return info.index == 0 ? std::string("AtZero")
                                                  : "BeforeTheWrap" + std::to_string(info.index);
                         });

}  // namespace

}  // namespace ksound
