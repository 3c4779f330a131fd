// What the mixer makes of secondary buffers: pitch and duration of every
// source format, volume and pan, sums and clipping, one-shot ends, seamless
// loops, duplicates on one memory, and the output formats.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "platform_fixture.h"

namespace platform_test {
namespace {

// Opens the device with the default format before each test. The tests built on it count on 22050
// Hz and interleaved stereo output, so Render(n) gives 2 * n values.
class MixingTest : public PlatformTest {
 protected:
  void SetUp() override {
    // The base fixture has to be set up before a device can be opened on it.
    PlatformTest::SetUp();
    OpenDevice();
  }
};

// A PCM format as a test parameter. ToneTest uses it for the source buffer, OutputFormatTest for
// the primary buffer.
struct ToneCase {
  DWORD rate;
  WORD channels;
  WORD bits;
};

class ToneTest : public MixingTest, public ::testing::WithParamInterface<ToneCase> {};

// A quarter second of 500 Hz (left) and 750 Hz (right) plays for a quarter
// second of output at those pitches and its own amplitude, then stops.
TEST_P(ToneTest, PlaysAtItsOwnPitchForItsOwnDuration) {
  const ToneCase& c = GetParam();
  const WAVEFORMATEX format = Pcm(c.rate, c.channels, c.bits);
  // Integer division drops a fraction at 11025 Hz: 2756 frames instead of 2756.25, or 5512 output
  // frames against the ideal 5512.5. The tolerance of two frames below covers this.
  const uint32_t frames = c.rate / 4;
  const double amplitude = 20000;
  IDirectSoundBuffer* buffer =
      MakeBuffer(format, Encode(Sine(format, frames, {500, 750}, amplitude), format));
  ASSERT_EQ(buffer->Play(0, 0, 0), DS_OK);

  // 8820 frames are 0.4 seconds, so the quarter-second sound ends inside the rendered block and
  // the playing flag must be clear afterwards.
  const std::vector<int16_t> heard = Render(22050 * 4 / 10);
  EXPECT_NEAR(static_cast<double>(SoundingFrames(heard)), 22050 / 4.0, 2.0);
  EXPECT_EQ(Status(buffer) & DSBSTATUS_PLAYING, 0u);

  // A mono source is heard on both sides, so its right channel carries the first frequency.
  const double rightFrequency = c.channels == 2 ? 750 : 500;
  // The window leaves out the first 100 frames and stops short of the end near frame 5512, so the
  // edges of the sound do not disturb the measurements.
  const std::vector<double> left = Channel(heard, 0, 100, 5300);
  const std::vector<double> right = Channel(heard, 1, 100, 5300);
  // 0.3% of 500 Hz is 1.5 Hz, far too little to hide a wrong resampling ratio.
  EXPECT_NEAR(ZeroCrossingFrequency(left, 22050), 500, 500 * 0.003);
  EXPECT_NEAR(ZeroCrossingFrequency(right, 22050), rightFrequency, rightFrequency * 0.003);
  // 8-bit samples carry their quantisation noise, not a different level.
  EXPECT_NEAR(ToneAmplitude(left, 500, 22050), amplitude, amplitude * 0.02);
  EXPECT_NEAR(ToneAmplitude(right, rightFrequency, 22050), amplitude, amplitude * 0.02);
}

INSTANTIATE_TEST_SUITE_P(Formats, ToneTest,
                         ::testing::Values(ToneCase{11025, 1, 8}, ToneCase{11025, 1, 16},
                                           ToneCase{11025, 2, 8}, ToneCase{11025, 2, 16},
                                           ToneCase{22050, 1, 8}, ToneCase{22050, 1, 16},
                                           ToneCase{22050, 2, 8}, ToneCase{22050, 2, 16},
                                           ToneCase{44100, 1, 8}, ToneCase{44100, 1, 16},
                                           ToneCase{44100, 2, 8}, ToneCase{44100, 2, 16},
                                           ToneCase{8000, 1, 16}, ToneCase{48000, 2, 16}),
                         [](const ::testing::TestParamInfo<ToneCase>& info) {
                           // Gives names such as 11025Mono8Bit.
                           return std::to_string(info.param.rate) +
                                  (info.param.channels == 1 ? "Mono" : "Stereo") +
                                  std::to_string(info.param.bits) + "Bit";
                         });

// Volume and pan are in hundredths of a decibel, so the gain is 10^(value / 2000): -600 gives
// 0.501 and -2000 gives 0.1. A positive pan attenuates the left side, a negative one the right.
struct LevelCase {
  const char* name;
  LONG volume;
  LONG pan;
  double left;  // expected gain of each side
  double right;
};

class LevelTest : public MixingTest, public ::testing::WithParamInterface<LevelCase> {};

TEST_P(LevelTest, ScalesEachSideByItsAttenuation) {
  const LevelCase& c = GetParam();
  const WAVEFORMATEX format = Pcm(22050, 1, 16);
  const double amplitude = 16000;
  // At 441 Hz a period is exactly 50 frames, so the buffer holds 441 whole periods and loops
  // without a step that would disturb the RMS.
  const std::vector<uint8_t> tone = Encode(Sine(format, 22050, {441}, amplitude), format);
  IDirectSoundBuffer* buffer = MakeBuffer(format, tone);
  ASSERT_EQ(buffer->SetVolume(c.volume), DS_OK);
  ASSERT_EQ(buffer->SetPan(c.pan), DS_OK);
  ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  const std::vector<int16_t> heard = Render(11025);
  // The RMS of a sine is its amplitude over the square root of two, here about 11314. Dividing by
  // it turns a measured level into a gain.
  const double reference = amplitude / std::sqrt(2.0);  // the tone's own RMS
  const double left = Rms(Channel(heard, 0)) / reference;
  const double right = Rms(Channel(heard, 1)) / reference;
  // Within 1% of the gain, and a sample's rounding for the silent side.
  EXPECT_NEAR(left, c.left, std::max(c.left * 0.01, 1e-4)) << "left";
  EXPECT_NEAR(right, c.right, std::max(c.right * 0.01, 1e-4)) << "right";
  // The tolerance above would accept an RMS of about one sample step on a silent side, so silence
  // is checked again as exact zeros.
  if (c.left == 0) {
    EXPECT_EQ(Peak(Channel(heard, 0)), 0) << "left is silent";
  }
  if (c.right == 0) {
    EXPECT_EQ(Peak(Channel(heard, 1)), 0) << "right is silent";
  }
}

// The expected gains are rounded, 0.5 for 0.501, which the 1% tolerance takes in. In the last case
// the left side gets -600 from the volume and -600 from the pan: -1200 in all, a gain of 0.251.
// The right side gets the volume alone.
INSTANTIATE_TEST_SUITE_P(Attenuations, LevelTest,
                         ::testing::Values(LevelCase{"Full", 0, 0, 1, 1},
                                           LevelCase{"Minus600IsHalf", -600, 0, 0.5, 0.5},
                                           LevelCase{"Minus2000IsATenth", -2000, 0, 0.1, 0.1},
                                           LevelCase{"Minus10000IsSilent", -10000, 0, 0, 0},
                                           LevelCase{"PanRightSilencesLeft", 0, 10000, 0, 1},
                                           LevelCase{"PanLeftSilencesRight", 0, -10000, 1, 0},
                                           LevelCase{"Pan600HalvesLeft", 0, 600, 0.5, 1},
                                           LevelCase{"PanMinus600HalvesRight", 0, -600, 1, 0.5},
                                           LevelCase{"VolumeAndPanAdd", -600, 600, 0.25, 0.5}),
                         [](const ::testing::TestParamInfo<LevelCase>& info) {
                           return std::string(info.param.name);
                         });

// Eight voices of one buffer: exact sums inside the 16-bit range, clipped
// at its ends, never wrapped.
TEST_F(MixingTest, EightVoicesOfOneBufferSumAndClip) {
  const WAVEFORMATEX format = Pcm(22050, 1, 16);
  struct Case {
    int value;
    int expected;
  };
  // Each expected value is eight times the sample, limited to 16 bits: 8 * 3000 = 24000 fits,
  // while 8 * 5000 = 40000 becomes 32767 and 8 * -5000 = -40000 becomes -32768. The source has the
  // output's rate, so the values can be compared exactly.
  for (const Case c : {Case{3000, 24000}, Case{-4000, -32000}, Case{5000, 32767},
                       Case{-5000, -32768}, Case{32767, 32767}}) {
    IDirectSoundBuffer* first = MakeBuffer(format, Encode(Constant(format, 2000, c.value), format));
    std::vector<IDirectSoundBuffer*> voices{first};
    // Duplicates play the same sample memory from their own positions, so one buffer can sound
    // eight times at once.
    for (int i = 1; i < 8; ++i) voices.push_back(Duplicate(first));
    for (IDirectSoundBuffer* voice : voices) ASSERT_EQ(voice->Play(0, 0, 0), DS_OK);
    const std::vector<int16_t> heard = Render(1000);
    ASSERT_EQ(heard.size(), 2000u);
    for (size_t i = 0; i < heard.size(); ++i)
      ASSERT_EQ(heard[i], c.expected) << "value " << c.value << ", sample " << i;
    // Only 1000 of the 2000 frames have been played. Without the stop these voices would go on
    // sounding into the next case.
    for (IDirectSoundBuffer* voice : voices) voice->Stop();
  }
}

// The same with the voices resampled (44100 Hz into 48000 Hz, from the
// effect's copy and from a stream's samples) and the sum of full-scale
// sines, whose resampled peaks overshoot the 16-bit range: every sample is
// clipped to it, none wraps to the other sign.
TEST_F(MixingTest, EightResampledVoicesSaturateAndNeverWrap) {
  ReleaseAll();
  setenv("KSOUND_OUTPUT", "manual@48000", 1);
  OpenDevice(Pcm(48000, 2, 16));
  const WAVEFORMATEX format = Pcm(44100, 1, 16);
  for (const DWORD flags : {kVoiceFlags, kStreamFlags}) {
    IDirectSoundBuffer* constant =
        MakeBuffer(format, Encode(Constant(format, 4410, 5000), format), flags);
    IDirectSoundBuffer* sine =
        MakeBuffer(format, Encode(Sine(format, 4410, {1000}, 32767), format), flags);
    for (IDirectSoundBuffer* first : {constant, sine}) {
      std::vector<IDirectSoundBuffer*> voices{first};
      for (int i = 1; i < 8; ++i) voices.push_back(Duplicate(first));
      for (IDirectSoundBuffer* voice : voices) ASSERT_EQ(voice->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
      const std::vector<int16_t> heard = Render(4800);
      for (IDirectSoundBuffer* voice : voices) voice->Stop();
      // Past the onset, where a stream's filter hears the silence before it.
      for (size_t n = 200; n < heard.size() / 2; ++n) {
        if (first == constant) {
          ASSERT_EQ(heard[2 * n], 32767) << "frame " << n;
        } else {
          const double ideal = 8 * 32767 * std::sin(2 * M_PI * 1000 * n / 48000.0);
          ASSERT_NEAR(heard[2 * n], std::max(-32768.0, std::min(32767.0, ideal)), 50)
              << "frame " << n;
        }
      }
    }
  }
}

// Volume and pan change in one step, as on Windows, even for a resampled
// voice: the first frame mixed after the call has the new level.
TEST_F(MixingTest, VolumeAndPanChangeInOneStep) {
  ReleaseAll();
  setenv("KSOUND_OUTPUT", "manual@48000", 1);
  OpenDevice(Pcm(48000, 2, 16));
  const WAVEFORMATEX format = Pcm(44100, 1, 16);
  IDirectSoundBuffer* buffer = MakeBuffer(format, Encode(Constant(format, 44100, 16000), format));
  ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  std::vector<int16_t> heard = Render(1000);
  EXPECT_EQ(heard[1998], 16000);
  EXPECT_EQ(heard[1999], 16000);
  ASSERT_EQ(buffer->SetVolume(-600), DS_OK);
  heard = Render(1);
  EXPECT_EQ(heard[0], 8019) << "16000 at -6 dB";
  EXPECT_EQ(heard[1], 8019);
  ASSERT_EQ(buffer->SetPan(10000), DS_OK);
  heard = Render(1);
  EXPECT_EQ(heard[0], 0) << "panned right";
  EXPECT_EQ(heard[1], 8019);
}

TEST_F(MixingTest, DifferentVoicesAddSampleBySample) {
  const WAVEFORMATEX format = Pcm(22050, 2, 16);
  // The amplitudes add up to at most 16000, so clipping plays no part and each output value must
  // be the exact integer sum.
  const std::vector<int> a = Sine(format, 4000, {300, 400}, 9000);
  const std::vector<int> b = Sine(format, 4000, {1000, 1200}, 7000);
  IDirectSoundBuffer* first = MakeBuffer(format, Encode(a, format));
  IDirectSoundBuffer* second = MakeBuffer(format, Encode(b, format));
  first->Play(0, 0, 0);
  second->Play(0, 0, 0);
  const std::vector<int16_t> heard = Render(4000);
  ASSERT_EQ(heard.size(), a.size());
  for (size_t i = 0; i < heard.size(); ++i) ASSERT_EQ(heard[i], a[i] + b[i]) << "sample " << i;
}

TEST_F(MixingTest, OneShotBufferStopsAtItsEndAndRewinds) {
  const WAVEFORMATEX format = Pcm(22050, 2, 16);
  IDirectSoundBuffer* buffer = MakeBuffer(format, Encode(Constant(format, 1000, 1234), format));
  ASSERT_EQ(buffer->Play(0, 0, 0), DS_OK);
  // The whole status word is compared, so a looping flag on a one-shot buffer would fail here as
  // well.
  EXPECT_EQ(Status(buffer), DSBSTATUS_PLAYING);
  std::vector<int16_t> heard = Render(999);
  EXPECT_EQ(Status(buffer), DSBSTATUS_PLAYING) << "one frame is left";
  // Cursors count bytes, and a 16-bit stereo frame has four: 999 frames are 3996 bytes.
  EXPECT_EQ(PlayCursor(buffer), 999u * 4);
  // This block takes the one frame left and then 499 frames of silence; the buffer has to stop in
  // the middle of it.
  const std::vector<int16_t> rest = Render(500);
  heard.insert(heard.end(), rest.begin(), rest.end());
  EXPECT_EQ(Status(buffer), 0u);
  EXPECT_EQ(PlayCursor(buffer), 0u);
  EXPECT_EQ(SoundingFrames(heard), 1000u);
  // 1000 stereo frames are 2000 values, each still the full constant, so neither the start nor the
  // end of the sound is faded or filtered.
  EXPECT_EQ(std::count(heard.begin(), heard.begin() + 2000, 1234), 2000);
  // Played again, it starts from the beginning.
  ASSERT_EQ(buffer->Play(0, 0, 0), DS_OK);
  // Rendering more than the buffer holds shows that the second play also ends after 1000 frames.
  EXPECT_EQ(SoundingFrames(Render(1500)), 1000u);
}

// One looped buffer. Frames times frequency over rate must be a whole number, or the sine itself
// would jump at the wrap: 1000 * 110.25 / 11025 = 10 periods.
struct LoopCase {
  const char* name;
  DWORD rate;
  WORD channels;
  WORD bits;
  uint32_t frames;   // buffer length
  double frequency;  // whole periods in the buffer
  double tolerance;  // largest error against the ideal sine, on the 16-bit scale
};

class LoopTest : public MixingTest, public ::testing::WithParamInterface<LoopCase> {};

// A buffer of whole periods, looped: the output is the endless sine, with no
// step at the wraps (the error against the ideal sine stays small everywhere
// after the first frames, where the resampling filter still hears the
// silence before the play).
TEST_P(LoopTest, WrapsWithoutADiscontinuity) {
  const LoopCase& c = GetParam();
  const WAVEFORMATEX format = Pcm(c.rate, c.channels, c.bits);
  const double amplitude = 20000;
  IDirectSoundBuffer* buffer = MakeBuffer(
      format, Encode(Sine(format, c.frames, {c.frequency, c.frequency}, amplitude), format));
  ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  // Many wraps, in steps that do not divide the buffer.
  std::vector<int16_t> heard;
  // 40 blocks of 1733 frames make 69320 output frames. The shortest buffer lasts only 44.1 of
  // them, so it wraps more than 1500 times, mostly between two output frames.
  for (int step = 0; step < 40; ++step) {
    const std::vector<int16_t> part = Render(1733);
    heard.insert(heard.end(), part.begin(), part.end());
  }
  EXPECT_EQ(Status(buffer), DSBSTATUS_PLAYING | DSBSTATUS_LOOPING);
  double worst = 0;
  size_t worstAt = 0;
  constexpr size_t kStart = 64;
  for (size_t n = kStart; n < heard.size() / 2; ++n) {
    // The ideal is computed from the start of the play, not from the last wrap, so a small
    // position error at each wrap would add up and show as well.
    const double ideal = amplitude * std::sin(2 * M_PI * c.frequency * n / 22050.0);
    for (int channel = 0; channel < 2; ++channel) {
      const double error = std::fabs(heard[2 * n + channel] - ideal);
      // The position of the worst error is kept for the message: set against the buffer length
      // printed there, it tells whether the error sits at a wrap.
      if (error > worst) {
        worst = error;
        worstAt = n;
      }
    }
  }
  EXPECT_LT(worst, c.tolerance) << "at output frame " << worstAt << " (buffer length "
                                << c.frames * 22050.0 / c.rate << " output frames)";
}

// The 8-bit cases get tolerances of 300 and 350 because one of their levels is 256 steps on the
// 16-bit scale; the 16-bit cases must stay within 4.
INSTANTIATE_TEST_SUITE_P(
    Buffers, LoopTest,
    ::testing::Values(LoopCase{"Mono16At11025", 11025, 1, 16, 1000, 110.25, 4},
                      LoopCase{"Stereo16At22050", 22050, 2, 16, 1470, 150, 2},
                      LoopCase{"Mono8At44100", 44100, 1, 8, 4410, 200, 300},
                      LoopCase{"Stereo8At8000", 8000, 2, 8, 800, 100, 350},
                      LoopCase{"Mono16At32000ShortBuffer", 32000, 1, 16, 64, 500, 4}),
    [](const ::testing::TestParamInfo<LoopCase>& info) { return std::string(info.param.name); });

TEST_F(MixingTest, DuplicatesShareTheSamplesAndNothingElse) {
  const WAVEFORMATEX format = Pcm(22050, 1, 16);
  IDirectSoundBuffer* original = MakeBuffer(format, Encode(Constant(format, 1000, 100), format));
  IDirectSoundBuffer* duplicate = Duplicate(original);
  EXPECT_EQ(Status(duplicate), 0u) << "a duplicate starts stopped";

  // Written through the original after the duplication, heard through the copy.
  Write(original, 0, Encode(Constant(format, 1000, 2500), format));
  // The duplicate has never been written itself, so hearing 2500 instead of 100 proves that it
  // reads the original's memory.
  ASSERT_EQ(duplicate->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  EXPECT_EQ(Status(original), 0u) << "playing one does not play the other";
  std::vector<int16_t> heard = Render(100);
  EXPECT_EQ(heard[0], 2500);

  // Own positions, volumes and states.
  ASSERT_EQ(original->SetCurrentPosition(500 * 2), DS_OK);
  EXPECT_EQ(PlayCursor(duplicate), 100u * 2);
  ASSERT_EQ(original->SetVolume(-10000), DS_OK);
  // At -10000 the original is inaudible but still playing, and its position moves on with the mix.
  ASSERT_EQ(original->Play(0, 0, 0), DS_OK);
  heard = Render(100);
  EXPECT_EQ(heard[0], 2500) << "the silent original adds nothing";
  ASSERT_EQ(original->SetVolume(0), DS_OK);
  heard = Render(100);
  // Both voices add 2500 at full volume. The duplicate's volume was not touched by either change
  // to the original's.
  EXPECT_EQ(heard[0], 5000) << "both voices";
  ASSERT_EQ(duplicate->Stop(), DS_OK);
  EXPECT_EQ(Status(original), DSBSTATUS_PLAYING);
  heard = Render(100);
  EXPECT_EQ(heard[0], 2500);

  // The memory stays with the last buffer that uses it.
  original->Stop();
  ASSERT_EQ(duplicate->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  original->Release();
  // The released pointer also leaves the fixture's list, so that nothing going through the list
  // later uses a reference already given up.
  buffers.erase(std::find(buffers.begin(), buffers.end(), original));
  // With the original released, the duplicate alone keeps the sample memory alive and must still
  // play from it.
  heard = Render(100);
  EXPECT_EQ(heard[0], 2500);
}

TEST_F(MixingTest, CursorsMoveWithTheMixAtTheSourceRate) {
  const WAVEFORMATEX format = Pcm(11025, 2, 16);
  IDirectSoundBuffer* buffer =
      MakeBuffer(format, Encode(Constant(format, 11025, 0), format), kStreamFlags);
  // Starting from 1 shows that the call really writes the zeros expected below.
  DWORD play = 1;
  DWORD write = 1;
  ASSERT_EQ(buffer->GetCurrentPosition(&play, &write), DS_OK);
  EXPECT_EQ(play, 0u);
  EXPECT_EQ(write, 0u) << "a stopped buffer's write cursor is its play cursor";
  buffer->Play(0, 0, DSBPLAY_LOOPING);
  // 2205 output frames at 22050 Hz are 1102.5 source frames at 11025 Hz. The cursor reports whole
  // frames only, 1102 * 4 = 4408 bytes.
  Render(2205);  // a tenth of a second
  ASSERT_EQ(buffer->GetCurrentPosition(&play, &write), DS_OK);
  EXPECT_EQ(play, 1102u * 4) << "1102.5 source frames";
  EXPECT_GT(write, play);
  // The limit is a twentieth of a second of source data, 2205 bytes.
  EXPECT_LE(write - play, 11025u * 4 / 20) << "at most a short period ahead";
  // Another 9922.5 source frames make exactly 11025, the buffer's length. That works only if the
  // half frame from the first block was kept: 1102 + 9922 would stop one frame short of the wrap.
  Render(22050 * 9 / 10);
  ASSERT_EQ(buffer->GetCurrentPosition(&play, nullptr), DS_OK);
  EXPECT_EQ(play, 0u) << "one second later the one-second buffer has wrapped once";
  ASSERT_EQ(buffer->GetCurrentPosition(nullptr, &write), DS_OK);
  // Either pointer may be null when the caller wants just one cursor, but not both.
  EXPECT_EQ(buffer->GetCurrentPosition(nullptr, nullptr), DSERR_INVALIDPARAM);
}

class PrimaryFormatTest : public PlatformTest, public ::testing::WithParamInterface<ToneCase> {};

// As on Windows, the primary format is taken and reported but does not make
// the mix: that is 16-bit stereo at the output's rate whatever the primary's
// rate, channels and depth, and KSoundPortableAdvance counts frames of the
// primary format.
TEST_P(PrimaryFormatTest, TheMixIsStereoAtTheOutputRateWhateverThePrimaryFormat) {
  const ToneCase& c = GetParam();
  setenv("KSOUND_OUTPUT", "manual@44100", 1);
  OpenDevice(Pcm(c.rate, c.channels, c.bits));
  EXPECT_EQ(ksound_test::PrimaryFormat().nSamplesPerSec, c.rate);
  EXPECT_EQ(ksound_test::PrimaryFormat().nChannels, c.channels);
  EXPECT_EQ(ksound_test::MixRate(), 44100u);
  const WAVEFORMATEX source = Pcm(22050, 2, 16);
  IDirectSoundBuffer* buffer =
      MakeBuffer(source, Encode(Sine(source, 22050 / 4, {600, 900}, 16000), source));
  ASSERT_EQ(buffer->SetPan(-600), DS_OK);
  ASSERT_EQ(buffer->Play(0, 0, 0), DS_OK);
  // 0.4 s of the primary format is 0.4 s of the mix.
  const std::vector<int16_t> heard = Render(c.rate * 2 / 5);
  ASSERT_EQ(heard.size(), 44100u * 2 / 5 * 2);
  const size_t sounding = 44100 / 4;
  struct Side {
    double pitch;
    double amplitude;  // the pan halves the right side
  };
  const Side sides[] = {{600, 16000}, {900, 16000 * std::pow(10.0, -600 / 2000.0)}};
  for (unsigned channel = 0; channel < 2; ++channel) {
    const std::vector<double> x = Channel(heard, channel, 50, sounding - 100);
    EXPECT_NEAR(ZeroCrossingFrequency(x, 44100), sides[channel].pitch, sides[channel].pitch * 0.003)
        << "channel " << channel;
    EXPECT_NEAR(ToneAmplitude(x, sides[channel].pitch, 44100), sides[channel].amplitude,
                sides[channel].amplitude * 0.005)
        << "channel " << channel;
  }
  EXPECT_EQ(Peak(Channel(heard, 0, sounding + 64)), 0) << "silence after the end";
}

INSTANTIATE_TEST_SUITE_P(Primaries, PrimaryFormatTest,
                         ::testing::Values(ToneCase{11025, 1, 8}, ToneCase{48000, 1, 16},
                                           ToneCase{8000, 2, 8}, ToneCase{22050, 2, 16}),
                         [](const ::testing::TestParamInfo<ToneCase>& info) {
                           return std::to_string(info.param.rate) +
                                  (info.param.channels == 1 ? "Mono" : "Stereo") +
                                  std::to_string(info.param.bits) + "Bit";
                         });

// An 8-bit mono primary buffer does not round the mix to its 256 levels nor
// fold it to one channel: each sample comes out as it was summed.
class MixFormatTest : public PlatformTest {};

TEST_F(MixFormatTest, AnEightBitMonoPrimaryLeavesTheMixInSixteenBitStereo) {
  OpenDevice(Pcm(22050, 1, 8));
  const WAVEFORMATEX source = Pcm(22050, 1, 16);
  for (const int sample : {100, -100, 200, -384, 12345, 32767, -32768}) {
    IDirectSoundBuffer* buffer = MakeBuffer(source, Encode(Constant(source, 400, sample), source));
    ASSERT_EQ(buffer->SetPan(10000), DS_OK);
    ASSERT_EQ(buffer->Play(0, 0, 0), DS_OK);
    const std::vector<int16_t> heard = Render(100);
    ASSERT_EQ(buffer->Stop(), DS_OK);
    ASSERT_EQ(heard.size(), 200u);
    for (size_t n = 0; n < 100; ++n) {
      ASSERT_EQ(heard[2 * n], 0) << "panned right, a sample of " << sample;
      ASSERT_EQ(heard[2 * n + 1], sample);
    }
  }
}

}  // namespace
}  // namespace platform_test

namespace platform_test {
namespace {

TEST_F(MixingTest, FrequencyControlChangesPitchAndOriginalRestoresIt) {
  const WAVEFORMATEX format = Pcm(22050, 1, 16);
  // DirectSound allows SetFrequency only on a buffer created with the frequency control flag.
  IDirectSoundBuffer* buffer = MakeBuffer(format, Encode(Sine(format, 22050, {600}, 15000), format),
                                          kVoiceFlags | DSBCAPS_CTRLFREQUENCY);
  ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  struct Case {
    DWORD frequency;
    double pitch;
  };
  // The pitch follows the ratio to the recorded rate: 600 * 11025 / 22050 = 300 and 600 * 33075 /
  // 22050 = 900. The buffer plays on through the changes, so each new frequency must take effect
  // in a running voice.
  for (const Case c : {Case{11025, 300}, Case{33075, 900}, Case{DSBFREQUENCY_ORIGINAL, 600}}) {
    ASSERT_EQ(buffer->SetFrequency(c.frequency), DS_OK);
    const std::vector<double> left = Channel(Render(4410), 0);
    EXPECT_NEAR(ZeroCrossingFrequency(left, 22050), c.pitch, c.pitch * 0.003) << c.frequency;
  }
  DWORD frequency = 0;
  ASSERT_EQ(buffer->GetFrequency(&frequency), DS_OK);
  // After DSBFREQUENCY_ORIGINAL the buffer reports the rate of its format, not the constant that
  // was passed in.
  EXPECT_EQ(frequency, 22050u);
  // Both limits belong to the valid range, so the first values refused are one below and one
  // above.
  EXPECT_EQ(buffer->SetFrequency(DSBFREQUENCY_MIN - 1), DSERR_INVALIDPARAM);
  EXPECT_EQ(buffer->SetFrequency(DSBFREQUENCY_MAX + 1), DSERR_INVALIDPARAM);
}

// A new primary format leaves the mix alone: the voice plays on in tune from
// where it was, at the same output rate; only the frames of virtual time
// follow the new primary rate.
TEST_F(MixingTest, ANewPrimaryFormatLeavesPlayingVoicesAsTheyWere) {
  const WAVEFORMATEX format = Pcm(11025, 1, 8);
  IDirectSoundBuffer* buffer =
      MakeBuffer(format, Encode(Sine(format, 11025, {400}, 15000), format));
  ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  std::vector<int16_t> heard = Render(1001);  // the cursor stands between two source frames
  const DWORD before = PlayCursor(buffer);
  WAVEFORMATEX faster = Pcm(44100, 2, 16);
  ASSERT_EQ(primary->SetFormat(&faster), DS_OK);
  EXPECT_EQ(PlayCursor(buffer), before) << "the voice stays where it was";
  EXPECT_EQ(ksound_test::MixRate(), 22050u);
  const std::vector<int16_t> after = Render(8820);  // a fifth of a second at 44100 Hz
  ASSERT_EQ(after.size(), 4410u * 2);
  heard.insert(heard.end(), after.begin(), after.end());
  EXPECT_EQ(PlayCursor(buffer), before + 2205u) << "a fifth of a second at the source rate";
  // One unbroken sine across the change.
  const std::vector<double> left = Channel(heard, 0, 100);
  EXPECT_NEAR(ZeroCrossingFrequency(left, 22050), 400, 400 * 0.003);
  // The steepest the sine gets from one frame to the next, and the 8-bit
  // source's quantisation: no step at the change.
  double worst = 0;
  for (size_t n = 0; n + 1 < left.size(); ++n)
    worst = std::max(worst, std::fabs(left[n + 1] - left[n]));
  EXPECT_LT(worst, 2 * M_PI * 400 / 22050 * 15000 + 300);
}

TEST_F(MixingTest, ALockFromTheWriteCursorStartsAheadOfThePlayCursor) {
  const WAVEFORMATEX format = Pcm(22050, 2, 16);
  IDirectSoundBuffer* buffer = MakeBuffer(format, std::vector<uint8_t>(22050 * 4, 0), kStreamFlags);
  ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  Render(1000);
  DWORD play = 0;
  DWORD write = 0;
  ASSERT_EQ(buffer->GetCurrentPosition(&play, &write), DS_OK);
  void* first = nullptr;
  DWORD firstBytes = 0;
  // With DSBLOCK_FROMWRITECURSOR the offset argument is ignored and the region begins at the write
  // cursor. Nothing is rendered since the cursors were read, so they still hold.
  ASSERT_EQ(buffer->Lock(0, 400, &first, &firstBytes, nullptr, nullptr, DSBLOCK_FROMWRITECURSOR),
            DS_OK);
  void* base = nullptr;
  DWORD all = 0;
  buffer->Unlock(first, firstBytes, nullptr, 0);
  // Locking the entire buffer ignores the offset and size given and yields the address of its
  // first byte. Subtracting that from the earlier pointer turns it into an offset comparable with
  // the write cursor.
  ASSERT_EQ(buffer->Lock(0, 0, &base, &all, nullptr, nullptr, DSBLOCK_ENTIREBUFFER), DS_OK);
  buffer->Unlock(base, all, nullptr, 0);
  EXPECT_EQ(static_cast<uint8_t*>(first) - static_cast<uint8_t*>(base),
            static_cast<std::ptrdiff_t>(write));
  // 1000 frames of four bytes have been played at the output's own rate.
  EXPECT_EQ(play, 4000u);
  EXPECT_GT(write, play);
}

}  // namespace
}  // namespace platform_test
