// The mixer's band-limited resampling heard through the DirectSound objects:
// tones keep their level in the pass band, what the output cannot carry
// leaves no alias, upsampling leaves no image, constants stay constant at
// any ratio, and the filter's history follows the sound (across wraps,
// refills behind the cursor, frequency changes and new plays).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "platform_fixture.h"

namespace platform_test {
namespace {

class ResamplingTest : public PlatformTest {
 protected:
  void SetUp() override {
    PlatformTest::SetUp();
    OpenDevice();
  }

  // A looping mono 16-bit tone of whole periods (frequency in whole Hz, one
  // second of the source).
  IDirectSoundBuffer* LoopingTone(DWORD rate, double frequency, double amplitude,
                                  DWORD flags = kVoiceFlags) {
    const WAVEFORMATEX format = Pcm(rate, 1, 16);
    IDirectSoundBuffer* buffer =
        MakeBuffer(format, Encode(Sine(format, rate, {frequency}, amplitude), format), flags);
    EXPECT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    return buffer;
  }
};

double Decibels(double ratio) { return 20 * std::log10(std::max(ratio, 1e-9)); }

struct BandCase {
  DWORD rate;
  double passTone;   // at 0.8 of the lower Nyquist frequency
  double strayTone;  // beyond it, or one whose image lies beyond it
  double strayAt;    // where its alias or image falls in the 22050 Hz output
};

class BandTest : public ResamplingTest, public ::testing::WithParamInterface<BandCase> {};

// One second of output after a lead-in: whole-Hz tones are orthogonal over
// it, so each measure sees its own frequency only.
TEST_P(BandTest, KeepsThePassBandAndRejectsAliasesAndImages) {
  const BandCase& c = GetParam();
  const double amplitude = 24000;
  IDirectSoundBuffer* pass = LoopingTone(c.rate, c.passTone, amplitude);
  Render(2048);
  const std::vector<double> passed = Channel(Render(22050), 0);
  EXPECT_NEAR(Decibels(ToneAmplitude(passed, c.passTone, 22050) / amplitude), 0.0, 0.2);
  pass->Stop();

  LoopingTone(c.rate, c.strayTone, amplitude);
  Render(2048);
  const std::vector<double> stray = Channel(Render(22050), 0);
  EXPECT_LT(Decibels(ToneAmplitude(stray, c.strayAt, 22050) / amplitude), -75.0)
      << c.strayTone << " Hz leaves a tone at " << c.strayAt << " Hz";
  if (c.strayTone > 11025) {
    // Nothing at all comes out of a tone above the output's band.
    EXPECT_LT(Decibels(Rms(stray) * std::sqrt(2.0) / amplitude), -75.0);
  }
}

INSTANTIATE_TEST_SUITE_P(Rates, BandTest,
                         ::testing::Values(BandCase{44100, 8820, 15000, 7050},
                                           BandCase{48000, 8820, 13000, 9050},
                                           BandCase{11025, 4410, 4000, 7025},
                                           BandCase{8000, 3200, 3000, 5000}),
                         [](const ::testing::TestParamInfo<BandCase>& info) {
                           return std::to_string(info.param.rate) + "Hz";
                         });

struct ConstantCase {
  DWORD sourceRate;
  DWORD outputRate;
};

class ConstantTest : public PlatformTest, public ::testing::WithParamInterface<ConstantCase> {};

// The filters' gain is exactly 1 at every phase: a constant comes out as
// itself, at any ratio the mixer takes, with the wraps of a short buffer.
TEST_P(ConstantTest, AConstantStaysConstant) {
  const ConstantCase& c = GetParam();
  setenv("KSOUND_OUTPUT", ("manual@" + std::to_string(c.outputRate)).c_str(), 1);
  // The primary at the output's rate: Render counts output frames.
  OpenDevice(Pcm(c.outputRate, 2, 16));
  const WAVEFORMATEX format = Pcm(c.sourceRate, 2, 16);
  std::vector<int> samples = Constant(format, 300, 0);
  for (size_t n = 0; n < samples.size(); n += 2) {
    samples[n] = 12000;
    samples[n + 1] = -7000;
  }
  IDirectSoundBuffer* buffer = MakeBuffer(format, Encode(samples, format));
  ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  // Past the onset, where the filter still hears the silence before the play.
  const uint32_t onset = static_cast<uint32_t>(
      std::min<uint64_t>(c.outputRate, uint64_t{600} * c.outputRate / c.sourceRate + 64));
  Render(onset);
  const std::vector<int16_t> heard = Render(3000);
  ASSERT_EQ(heard.size(), 6000u);
  for (size_t n = 0; n < heard.size() / 2; ++n) {
    ASSERT_NEAR(heard[2 * n], 12000, 1) << "frame " << n;
    ASSERT_NEAR(heard[2 * n + 1], -7000, 1) << "frame " << n;
  }
}

INSTANTIATE_TEST_SUITE_P(Ratios, ConstantTest,
                         ::testing::Values(ConstantCase{8000, 22050}, ConstantCase{44100, 22050},
                                           ConstantCase{32768, 22050}, ConstantCase{200000, 22050},
                                           ConstantCase{200000, 8000}, ConstantCase{100, 192000},
                                           ConstantCase{100, 44100}, ConstantCase{22050, 22051},
                                           ConstantCase{44100, 48000}, ConstantCase{11025, 48000}),
                         [](const ::testing::TestParamInfo<ConstantCase>& info) {
                           return std::to_string(info.param.sourceRate) + "Into" +
                                  std::to_string(info.param.outputRate);
                         });

// Changes of pitch while playing, into and out of the same rate (which is
// copied without the filter) and to a filter much longer than the last: the
// filter reads the sine at the positions the cursor passes, so the output is
// that sine with no glitch where the pitch changes.
TEST_F(ResamplingTest, FrequencyChangesWhilePlayingFollowTheSound) {
  const double amplitude = 20000;
  IDirectSoundBuffer* buffer =
      LoopingTone(22050, 300, amplitude, kVoiceFlags | DSBCAPS_CTRLFREQUENCY);
  std::vector<int16_t> heard = Render(1000);
  std::vector<double> ideal;
  double position = 0;  // in source frames
  auto follow = [&](double frequency, size_t frames) {
    for (size_t n = 0; n < frames; ++n) {
      ideal.push_back(amplitude * std::sin(2 * M_PI * 300 * position / 22050));
      position += frequency / 22050;
    }
  };
  follow(22050, 1000);
  for (DWORD frequency : {23000u, 150000u, 22050u, 11025u, 44100u, 8000u, 47000u, 22050u}) {
    ASSERT_EQ(buffer->SetFrequency(frequency), DS_OK);
    const std::vector<int16_t> part = Render(777);
    heard.insert(heard.end(), part.begin(), part.end());
    follow(frequency, 777);
  }
  ASSERT_EQ(heard.size(), 2 * ideal.size());
  double worst = 0;
  size_t worstAt = 0;
  for (size_t n = 64; n < ideal.size(); ++n) {
    const double error = std::fabs(heard[2 * n] - ideal[n]);
    if (error > worst) {
      worst = error;
      worstAt = n;
    }
  }
  EXPECT_LT(worst, 4.0) << "at output frame " << worstAt;
}

// A streaming buffer is refilled just behind the play cursor: the filter
// goes on from the frames it heard, not from the new ones.
TEST_F(ResamplingTest, ARefillBehindTheCursorIsNotHeard) {
  const WAVEFORMATEX format = Pcm(44100, 1, 16);
  const double amplitude = 20000;
  IDirectSoundBuffer* buffer = LoopingTone(44100, 441, amplitude, kStreamFlags);
  std::vector<int16_t> heard = Render(3001);
  for (int refill = 0; refill < 6; ++refill) {
    const DWORD cursor = PlayCursor(buffer);
    const DWORD behind = (cursor + 44100 * 2 - 64 * 2) % (44100 * 2);
    Write(buffer, behind, Encode(Constant(format, 64, 30000), format));
    const std::vector<int16_t> part = Render(1500);
    heard.insert(heard.end(), part.begin(), part.end());
  }
  double worst = 0;
  for (size_t n = 64; n < heard.size() / 2; ++n) {
    const double ideal = amplitude * std::sin(2 * M_PI * 441 * n / 22050.0);
    worst = std::max(worst, std::fabs(heard[2 * n] - ideal));
  }
  EXPECT_LT(worst, 4.0);
}

// Played again after a stop and a new position, a buffer sounds as a fresh
// play from there: nothing of what it played before reaches the filter.
TEST_F(ResamplingTest, ANewPlayStartsFromSilenceNotFromThePreviousPlay) {
  const WAVEFORMATEX format = Pcm(11025, 1, 16);
  IDirectSoundBuffer* used = MakeBuffer(format, Encode(Sine(format, 11025, {700}, 20000), format));
  IDirectSoundBuffer* fresh = Duplicate(used);
  ASSERT_EQ(used->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  Render(1234);
  ASSERT_EQ(used->Stop(), DS_OK);
  ASSERT_EQ(used->SetCurrentPosition(5000 * 2), DS_OK);
  ASSERT_EQ(used->Play(0, 0, 0), DS_OK);
  const std::vector<int16_t> again = Render(400);
  ASSERT_EQ(used->Stop(), DS_OK);
  ASSERT_EQ(fresh->SetCurrentPosition(5000 * 2), DS_OK);
  ASSERT_EQ(fresh->Play(0, 0, 0), DS_OK);
  const std::vector<int16_t> first = Render(400);
  EXPECT_EQ(again, first);
}

}  // namespace
}  // namespace platform_test
