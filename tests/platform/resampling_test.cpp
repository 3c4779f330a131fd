// The mixer's band-limited resampling heard through the DirectSound objects,
// for buffers played as effects (written, then played: mixed from their copy
// at twice their rate) and as streams (refilled as they play: straight from
// the samples): tones keep their level to 0.9 of the lower Nyquist
// frequency, what the output cannot carry leaves no alias and upsampling
// leaves no image (90 dB down), constants stay constant at any ratio, and
// the filters follow the sound across wraps, refills behind the cursor,
// frequency changes and new plays.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "platform_fixture.h"

namespace platform_test {
namespace {

// A buffer with position notifications is a stream from the start; one
// without is mixed from its copy until it is written while it plays.
enum class Use { kEffect, kStream };

DWORD FlagsFor(Use use) { return use == Use::kStream ? kStreamFlags : kVoiceFlags; }

std::string NameOf(Use use) { return use == Use::kStream ? "Stream" : "Effect"; }

double Decibels(double ratio) { return 20 * std::log10(std::max(ratio, 1e-9)); }

class ResamplingTest : public PlatformTest {
 protected:
  // The output at rate, the primary format at the same rate: Render counts
  // output frames.
  void OpenAt(DWORD rate) {
    setenv("KSOUND_OUTPUT", ("manual@" + std::to_string(rate)).c_str(), 1);
    OpenDevice(Pcm(rate, 2, 16));
  }

  // A looping mono 16-bit tone of whole periods (frequency in whole Hz, one
  // second of the source).
  IDirectSoundBuffer* LoopingTone(DWORD rate, double frequency, double amplitude, DWORD flags) {
    const WAVEFORMATEX format = Pcm(rate, 1, 16);
    IDirectSoundBuffer* buffer =
        MakeBuffer(format, Encode(Sine(format, rate, {frequency}, amplitude), format), flags);
    EXPECT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    return buffer;
  }
};

struct BandCase {
  DWORD source;
  DWORD output;
  Use use;
};

class BandTest : public ResamplingTest, public ::testing::WithParamInterface<BandCase> {};

// Each tone plays from the start of its loop, so the output frame n is ideally
// amplitude * gain * sin(2 pi f n / output rate): the filters are symmetric
// and the positions exact. What differs from that, once the gain is fitted,
// is the stray output (images, aliases, noise); all of it is stray for a
// tone beyond the lower Nyquist frequency. A lead-in lets a stream's filter
// leave the silence before the play behind.
TEST_P(BandTest, PassesToNineTenthsOfTheLowerNyquistAndStrayOutputIsNinetyDecibelsDown) {
  const BandCase& c = GetParam();
  OpenAt(c.output);
  const double amplitude = 30000;
  const double lowerNyquist = std::min(c.source, c.output) / 2.0;
  struct Tone {
    double share;  // of the lower Nyquist frequency
    bool pass;
  };
  // The top of the pass band; tones in the transition band, whose images
  // (or whose own alias, when it is the output's band that ends) lie just
  // above it; tones beyond, for the output to reject, up to the top of the
  // source's band.
  std::vector<Tone> tones = {
      {0.9, true}, {0.3, false}, {0.93, false}, {0.97, false}, {0.995, false}};
  const double sourceTop = 0.98 * c.source / lowerNyquist / 2;
  if (c.source > c.output)
    tones.insert(tones.end(), {{1.005, false}, {1.05, false}, {sourceTop, false}});
  for (const Tone& tone : tones) {
    const double frequency = std::round(tone.share * lowerNyquist);
    IDirectSoundBuffer* buffer = LoopingTone(c.source, frequency, amplitude, FlagsFor(c.use));
    const size_t leadIn = 2048;
    const std::vector<double> heard = Channel(Render(leadIn + 8192), 0, leadIn);
    ASSERT_EQ(buffer->Stop(), DS_OK);
    double stray;
    double gain = 0;
    if (frequency < lowerNyquist) {
      double sum = 0;
      double norm = 0;
      for (size_t n = 0; n < heard.size(); ++n) {
        const double ideal = std::sin(2 * M_PI * frequency * (n + leadIn) / c.output);
        sum += heard[n] * ideal;
        norm += ideal * ideal;
      }
      gain = sum / norm;
      double residual = 0;
      for (size_t n = 0; n < heard.size(); ++n) {
        const double error =
            heard[n] - gain * std::sin(2 * M_PI * frequency * (n + leadIn) / c.output);
        residual += error * error;
      }
      stray = std::sqrt(residual / heard.size());
    } else {
      stray = Rms(heard);
    }
    if (tone.pass) {
      EXPECT_NEAR(Decibels(gain / amplitude), 0.0, 0.1) << frequency << " Hz";
    }
    EXPECT_LT(Decibels(stray / (amplitude / std::sqrt(2.0))), -90.0)
        << frequency << " Hz leaves stray output";
  }
}

std::vector<BandCase> BandCases() {
  std::vector<BandCase> cases;
  for (const Use use : {Use::kEffect, Use::kStream}) {
    for (const DWORD output : {44100u, 48000u})
      for (const DWORD source : {8000u, 11025u, 22050u, 32000u, 44100u, 48000u})
        if (source != output) cases.push_back(BandCase{source, output, use});
    cases.push_back(BandCase{200000, 8000, use});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Rates, BandTest, ::testing::ValuesIn(BandCases()),
                         [](const ::testing::TestParamInfo<BandCase>& info) {
                           return NameOf(info.param.use) + std::to_string(info.param.source) +
                                  "Into" + std::to_string(info.param.output);
                         });

// The issue's everyday cases, through the sound system's own path: a
// 44.1 kHz effect's 15 kHz tone is heard at full level at 48000 Hz, and a
// 22050 Hz effect's 9.9 kHz tone within 0.1 dB.
TEST_F(ResamplingTest, HighTonesOfEffectsAreHeardAtTheirLevel) {
  OpenAt(48000);
  struct Case {
    DWORD source;
    double frequency;
  };
  for (const Case c : {Case{44100, 15000}, Case{22050, 9900}}) {
    IDirectSoundBuffer* buffer = LoopingTone(c.source, c.frequency, 20000, kVoiceFlags);
    const std::vector<double> heard = Channel(Render(48000), 0);
    ASSERT_EQ(buffer->Stop(), DS_OK);
    EXPECT_NEAR(Decibels(ToneAmplitude(heard, c.frequency, 48000) / 20000), 0.0, 0.1)
        << c.frequency << " Hz from " << c.source << " Hz";
  }
}

struct ConstantCase {
  DWORD sourceRate;
  DWORD outputRate;
};

class ConstantTest : public ResamplingTest, public ::testing::WithParamInterface<ConstantCase> {};

// The filters' gain is exactly 1 at every phase: a constant comes out as
// itself, at any ratio the mixer takes, with the wraps of a short buffer.
TEST_P(ConstantTest, AConstantStaysConstant) {
  const ConstantCase& c = GetParam();
  OpenAt(c.outputRate);
  const WAVEFORMATEX format = Pcm(c.sourceRate, 2, 16);
  std::vector<int> samples = Constant(format, 300, 0);
  for (size_t n = 0; n < samples.size(); n += 2) {
    samples[n] = 12000;
    samples[n + 1] = -7000;
  }
  for (const Use use : {Use::kEffect, Use::kStream}) {
    IDirectSoundBuffer* buffer = MakeBuffer(format, Encode(samples, format), FlagsFor(use));
    ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    // Past the onset, where a stream's filter still hears the silence before
    // the play.
    const uint32_t onset = static_cast<uint32_t>(
        std::min<uint64_t>(c.outputRate, uint64_t{600} * c.outputRate / c.sourceRate + 64));
    Render(onset);
    const std::vector<int16_t> heard = Render(3000);
    ASSERT_EQ(heard.size(), 6000u);
    for (size_t n = 0; n < heard.size() / 2; ++n) {
      ASSERT_NEAR(heard[2 * n], 12000, 1) << NameOf(use) << ", frame " << n;
      ASSERT_NEAR(heard[2 * n + 1], -7000, 1) << NameOf(use) << ", frame " << n;
    }
    ASSERT_EQ(buffer->Stop(), DS_OK);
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

class FollowTest : public ResamplingTest, public ::testing::WithParamInterface<Use> {};

// Changes of pitch while playing, into and out of the same rate (which is
// copied without the filter), above the output's rate (the filter of the
// ratio, from the samples) and back below it (for an effect, from its copy
// again): the filters read the sine at the positions the cursor passes, so
// the output is that sine with no glitch where the pitch changes.
TEST_P(FollowTest, FrequencyChangesWhilePlayingFollowTheSound) {
  OpenAt(48000);
  const double amplitude = 20000;
  IDirectSoundBuffer* buffer =
      LoopingTone(22050, 300, amplitude, FlagsFor(GetParam()) | DSBCAPS_CTRLFREQUENCY);
  std::vector<int16_t> heard = Render(1000);
  std::vector<double> ideal;
  double position = 0;  // in source frames
  auto follow = [&](double frequency, size_t frames) {
    for (size_t n = 0; n < frames; ++n) {
      ideal.push_back(amplitude * std::sin(2 * M_PI * 300 * position / 22050));
      position += frequency / 48000;
    }
  };
  follow(22050, 1000);
  for (DWORD frequency : {23000u, 150000u, 48000u, 11025u, 44100u, 8000u, 97000u, 22050u}) {
    ASSERT_EQ(buffer->SetFrequency(frequency), DS_OK);
    const std::vector<int16_t> part = Render(777);
    heard.insert(heard.end(), part.begin(), part.end());
    follow(frequency, 777);
  }
  ASSERT_EQ(heard.size(), 2 * ideal.size());
  double worst = 0;
  size_t worstAt = 0;
  for (size_t n = 128; n < ideal.size(); ++n) {
    const double error = std::fabs(heard[2 * n] - ideal[n]);
    if (error > worst) {
      worst = error;
      worstAt = n;
    }
  }
  EXPECT_LT(worst, 4.0) << "at output frame " << worstAt;
}

// A buffer is refilled just behind the play cursor as it plays (a stream from
// the start, or an effect that becomes one at that first write): the filter
// goes on from the frames it heard, not from the new ones.
TEST_P(FollowTest, ARefillBehindTheCursorIsNotHeard) {
  OpenAt(48000);
  const WAVEFORMATEX format = Pcm(44100, 1, 16);
  const double amplitude = 20000;
  IDirectSoundBuffer* buffer = LoopingTone(44100, 441, amplitude, FlagsFor(GetParam()));
  std::vector<int16_t> heard = Render(3001);
  for (int refill = 0; refill < 6; ++refill) {
    const DWORD cursor = PlayCursor(buffer);
    const DWORD behind = (cursor + 44100 * 2 - 64 * 2) % (44100 * 2);
    Write(buffer, behind, Encode(Constant(format, 64, 30000), format));
    const std::vector<int16_t> part = Render(1500);
    heard.insert(heard.end(), part.begin(), part.end());
  }
  double worst = 0;
  for (size_t n = 128; n < heard.size() / 2; ++n) {
    const double ideal = amplitude * std::sin(2 * M_PI * 441 * n / 48000.0);
    worst = std::max(worst, std::fabs(heard[2 * n] - ideal));
  }
  EXPECT_LT(worst, 4.0);
}

// Played again after a stop and a new position, a buffer sounds as a fresh
// play from there: nothing of what it played before reaches the filter.
TEST_P(FollowTest, ANewPlaySoundsAsAFreshOneNotAsThePreviousPlayLeftIt) {
  OpenAt(48000);
  const WAVEFORMATEX format = Pcm(11025, 1, 16);
  IDirectSoundBuffer* used =
      MakeBuffer(format, Encode(Sine(format, 11025, {700}, 20000), format), FlagsFor(GetParam()));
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

// An effect's copy at twice its rate is made again once its samples are
// written: written anew while stopped, it is heard as written, from its
// copy (looping) and beside its ends (once).
TEST_F(ResamplingTest, AnEffectWrittenAgainIsHeardAsWritten) {
  OpenAt(48000);
  const WAVEFORMATEX format = Pcm(44100, 1, 16);
  IDirectSoundBuffer* buffer = MakeBuffer(format, Encode(Constant(format, 4410, 10000), format));
  for (const int value : {10000, -5000, 3000}) {
    Write(buffer, 0, Encode(Constant(format, 4410, value), format));
    for (const DWORD flags : {DWORD{DSBPLAY_LOOPING}, DWORD{0}}) {
      ASSERT_EQ(buffer->SetCurrentPosition(0), DS_OK);
      ASSERT_EQ(buffer->Play(0, 0, flags), DS_OK);
      const std::vector<int16_t> heard = Render(4000);
      ASSERT_EQ(buffer->Stop(), DS_OK);
      // Past the onset of the play that does not loop.
      for (size_t n = 100; n < heard.size() / 2; ++n)
        ASSERT_EQ(heard[2 * n], value) << "frame " << n << (flags != 0 ? ", looping" : "");
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Uses, FollowTest, ::testing::Values(Use::kEffect, Use::kStream),
                         [](const ::testing::TestParamInfo<Use>& info) {
                           return NameOf(info.param);
                         });

}  // namespace
}  // namespace platform_test
