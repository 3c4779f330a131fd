/*
 * Checks the synthesis filter bank, which turns a granule of 576 sub-band values into 16-bit PCM,
 * against slow double-precision models written out here. The transform, the windowing and the
 * whole granule path are each compared on their own, and an analysis bank closes the loop from
 * signal to signal. State and models both carry history from one time slot to the next, so a test
 * must feed them the same granules in the same order. Random input comes from fixed seeds, so a
 * failing run repeats.
 */
#include "mp3/synthesis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include "mp3/synthesis_window.h"

namespace ksound {

namespace {

const double kPi = 4.0 * std::atan(1.0);
// Marks samples not yet written. It is nonzero, so a skipped sample can't pass for silence.
constexpr int16_t kSentinel = 0x5555;

// The table holds whole units of 1/65536; this gives the window coefficient itself.
double D(int i) { return static_cast<double>(kSynthesisWindowUnits[i]) / 65536.0; }

// Rounding comes before clamping, and clamping before the cast, because converting a double beyond
// the int16_t range is undefined: 32767.9 becomes 32768, then 32767.
int16_t ExpectedPcm(double value) {
  return static_cast<int16_t>(std::clamp(std::nearbyint(value), -32768.0, 32767.0));
}

std::unique_ptr<SynthesisState> FreshState() {
  auto state = std::make_unique<SynthesisState>();
  *state = SynthesisState{};
  // Must follow the reset above, which would wipe the cosines.
  BuildSynthesisCosines(*state);
  return state;
}

// The standard's sub-band synthesis, straight from its description: 64-value
// matrixing into a 1024-value shifting V, the U vector, windowing with D and
// the 16-term sums.
class StandardSynthesis {
 public:
  StandardSynthesis() : v_(1024, 0.0) {}

  void TimeSlot(const float* subbands, double* samples) {
    // Runs from the top down so that a value is moved before its place is overwritten; going
    // upwards would repeat the newest 64 values through all of V.
    for (int i = 1023; i >= 64; --i) v_[i] = v_[i - 64];
    for (int i = 0; i < 64; ++i) {
      double sum = 0.0;
      for (int k = 0; k < 32; ++k) sum += std::cos((16 + i) * (2 * k + 1) * kPi / 64) * subbands[k];
      v_[i] = sum;
    }
    double u[512];
    // From each 128 values of V, U takes the first 32 and the last 32. At i = 7 the second read
    // ends at 896 + 96 + 31 = 1023, the last of V.
    for (int i = 0; i < 8; ++i) {
      for (int j = 0; j < 32; ++j) {
        u[64 * i + j] = v_[128 * i + j];
        u[64 * i + 32 + j] = v_[128 * i + 96 + j];
      }
    }
    for (int j = 0; j < 32; ++j) {
      double sum = 0.0;
      for (int i = 0; i < 16; ++i) sum += u[j + 32 * i] * D(j + 32 * i);
      samples[j] = sum;
    }
  }

  // One granule: 18 time slots of 32 sub-bands.
  std::vector<int16_t> Granule(const std::vector<float>& hybrid) {
    // 18 slots of 32 samples fill the 576. V is kept between calls, so one object serves one
    // channel, with its granules in playing order.
    std::vector<int16_t> pcm(576);
    for (int t = 0; t < 18; ++t) {
      double samples[32];
      TimeSlot(&hybrid[32 * t], samples);
      for (int j = 0; j < 32; ++j) pcm[32 * t + j] = ExpectedPcm(samples[j]);
    }
    return pcm;
  }

 private:
  std::vector<double> v_;
};

// The generator is taken by reference so that successive calls give different granules.
std::vector<float> RandomGranule(std::mt19937& random, float amplitude) {
  std::uniform_real_distribution<float> value(-amplitude, amplitude);
  std::vector<float> hybrid(576);
  for (float& x : hybrid) x = value(random);
  return hybrid;
}

TEST(SynthesisTest, Dct32MatchesTheDirectTransform) {
  const auto state = FreshState();
  std::mt19937 random(1);
  for (int round = 0; round < 20; ++round) {
    const std::vector<float> input = RandomGranule(random, 1000.0f);
    float output[32];
    // Only the first 32 values of the granule are transformed. The expected sums are unscaled,
    // output 0 being the plain sum of the inputs; that can reach 32000 here, against a tolerance
    // of 0.05.
    Dct32(input.data(), output, state->synthesisCosines);
    for (int n = 0; n < 32; ++n) {
      double expected = 0.0;
      for (int k = 0; k < 32; ++k) expected += input[k] * std::cos(kPi * n * (2 * k + 1) / 64);
      ASSERT_NEAR(output[n], expected, 0.05) << "round " << round << " output " << n;
    }
  }
}

TEST(SynthesisTest, GranulesMatchTheStandardSynthesis) {
  std::mt19937 random(2);
  // States and references outlive the loop, because the first slots of a granule still window
  // values left by the one before.
  const auto mono = FreshState();
  const auto stereo = FreshState();
  StandardSynthesis reference[2];
  StandardSynthesis monoReference;
  int maxDifference = 0;
  for (int granule = 0; granule < 6; ++granule) {
    SCOPED_TRACE(granule);
    const std::vector<float> left = RandomGranule(random, 3000.0f);
    const std::vector<float> right = RandomGranule(random, 3000.0f);

    std::vector<int16_t> monoPcm(576, kSentinel);
    SynthesizeGranuleMono(*mono, left.data(), monoPcm.data());
    const std::vector<int16_t> expectedMono = monoReference.Granule(left);

    std::vector<int16_t> interleaved(1152, kSentinel);
    SynthesizeGranuleStereo(*stereo, left.data(), interleaved.data(), 0);
    SynthesizeGranuleStereo(*stereo, right.data(), interleaved.data(), 1);
    const std::vector<int16_t> expectedLeft = reference[0].Granule(left);
    const std::vector<int16_t> expectedRight = reference[1].Granule(right);

    for (int i = 0; i < 576; ++i) {
      const int differences[3] = {monoPcm[i] - expectedMono[i],
                                  interleaved[2 * i] - expectedLeft[i],
                                  interleaved[2 * i + 1] - expectedRight[i]};
      for (int d : differences) maxDifference = std::max(maxDifference, std::abs(d));
      // One unit is allowed: the reference works in double, so a value close to a half may round
      // the other way.
      ASSERT_LE(std::abs(differences[0]), 1) << "mono sample " << i;
      ASSERT_LE(std::abs(differences[1]), 1) << "left sample " << i;
      ASSERT_LE(std::abs(differences[2]), 1) << "right sample " << i;
    }
    // A slot moves the ring back by 32, so a granule moves it 576, which is 64 modulo 512: 448
    // after the first granule, 384 after the second. Adding 512 is needed because % keeps the sign
    // of a negative operand (-576 % 512 is -64).
    const int32_t position = ((-576 * (granule + 1)) % 512 + 512) % 512;
    EXPECT_EQ(mono->ringPosition[0], position);
    EXPECT_EQ(stereo->ringPosition[0], position);
    EXPECT_EQ(stereo->ringPosition[1], position);
  }
  EXPECT_LE(maxDifference, 1);
}

TEST(SynthesisTest, ZeroGranuleGivesSilenceAndMovesTheRingBack) {
  const auto state = FreshState();
  const std::vector<float> silence(576, 0.0f);
  std::vector<int16_t> pcm(576, kSentinel);
  SynthesizeGranuleMono(*state, silence.data(), pcm.data());
  EXPECT_EQ(std::count(pcm.begin(), pcm.end(), 0), 576);
  EXPECT_EQ(state->ringPosition[0], 448);
  // Mono uses channel 0 alone, so the other channel's position must not move.
  EXPECT_EQ(state->ringPosition[1], 0);
}

TEST(SynthesisTest, StereoWritesItsOwnPositionsAndKeepsSeparateHistories) {
  std::mt19937 random(4);
  const auto stereo = FreshState();
  const auto leftAlone = FreshState();
  const auto rightAlone = FreshState();
  for (int granule = 0; granule < 3; ++granule) {
    const std::vector<float> left = RandomGranule(random, 2000.0f);
    const std::vector<float> right = RandomGranule(random, 2000.0f);
    std::vector<int16_t> interleaved(1152, kSentinel);
    SynthesizeGranuleStereo(*stereo, left.data(), interleaved.data(), 0);
    // After the left call the odd positions must still be untouched, or decoding one channel would
    // damage the other's output.
    for (int i = 0; i < 576; ++i) ASSERT_EQ(interleaved[2 * i + 1], kSentinel) << i;
    SynthesizeGranuleStereo(*stereo, right.data(), interleaved.data(), 1);

    std::vector<int16_t> expectedLeft(576), expectedRight(576);
    SynthesizeGranuleMono(*leftAlone, left.data(), expectedLeft.data());
    SynthesizeGranuleMono(*rightAlone, right.data(), expectedRight.data());
    for (int i = 0; i < 576; ++i) {
      // Equality is exact here: both paths must do the same arithmetic, and any leak between the
      // two histories would show.
      ASSERT_EQ(interleaved[2 * i], expectedLeft[i]) << granule << ", " << i;
      ASSERT_EQ(interleaved[2 * i + 1], expectedRight[i]) << granule << ", " << i;
    }
  }
}

// The three sums over synthesisWindow, evaluated one sample at a time.
double WindowSum(const float* ring, int p, int j) {
  const float* W = synthesisWindow;
  // The double modulo brings negative offsets into the ring too: with p = 0, offset -479 reads
  // index 33.
  auto R = [&](int i) { return static_cast<double>(ring[((p + i) % 512 + 512) % 512]); };
  double sum = 0.0;
  for (int k = 0; k < 8; ++k) {
    if (j < 16) {
      // Each of samples 0 to 15 has a row of 16 coefficients, used as eight pairs.
      sum += W[16 * j + 2 * k] * R(16 + j + 64 * k) - W[16 * j + 2 * k + 1] * R(48 - j + 64 * k);
    } else if (j == 16) {
      // At j = 16 the two reads of the branch above would meet at 32 + 64 k, so this sample needs
      // one tap per k, stored after the 16 rows.
      sum += W[256 + k] * R(32 + 64 * k);
    } else {
      // Samples 17 to 31 reuse the rows of their mirror samples, 17 taking row 15 and 31 taking
      // row 1. Row 0 serves sample 0 alone.
      const int m = 32 - j;
      sum += W[16 * m + 2 * k] * R(-16 - m - 64 * k) + W[16 * m + 2 * k + 1] * R(-48 + m - 64 * k);
    }
  }
  return sum;
}

TEST(SynthesisTest, WindowToPcmEvaluatesTheWindowSumsAtEveryPosition) {
  std::mt19937 random(6);
  std::uniform_real_distribution<float> value(-20000.0f, 20000.0f);
  std::vector<float> ring(512);
  for (float& x : ring) x = value(random);
  // Steps of 32 cover the 16 positions the ring can take, including those where reads wrap past
  // its end.
  for (int p = 0; p < 512; p += 32) {
    SCOPED_TRACE(p);
    int16_t mono[32];
    int16_t stereo[64];
    std::fill(std::begin(stereo), std::end(stereo), kSentinel);
    WindowToPcmMono(ring.data(), p, mono);
    WindowToPcmStereo(ring.data(), p, stereo);
    for (int j = 0; j < 32; ++j) {
      const int16_t expected = ExpectedPcm(WindowSum(ring.data(), p, j));
      ASSERT_LE(std::abs(mono[j] - expected), 1) << "sample " << j;
      ASSERT_EQ(stereo[2 * j], mono[j]) << "sample " << j;
      ASSERT_EQ(stereo[2 * j + 1], kSentinel) << "sample " << j;
    }
  }
}

TEST(SynthesisTest, SamplesAreRoundedToNearestAndClamped) {
  // Sample 16 of a slot reads ring[p + 32 + 64 k] with tap -D[48 + 64 k]
  // alone; tap k = 4 is -D[304] = -9975 / 65536. Position 480 makes the read
  // wrap.
  const int p = 480;
  // (480 + 32 + 256) % 512 = 256.
  const int index = (p + 32 + 64 * 4) % 512;
  const double tap = -9975.0 / 65536.0;
  struct Case {
    double sample;
    int16_t expected;
  };
  // No case sits exactly on a half, where float error in the division below would decide the
  // result. The 1e30 cases lie far outside any integer type's range, so they fail if the value is
  // converted before it is limited.
  for (const Case c :
       {Case{2.9, 3}, Case{-2.9, -3}, Case{2.3, 2}, Case{-2.3, -2}, Case{0.7, 1}, Case{-0.7, -1},
        Case{0.4, 0}, Case{-0.4, 0}, Case{32766.4, 32766}, Case{32766.6, 32767},
        Case{32767.4, 32767}, Case{32767.9, 32767}, Case{40000.0, 32767}, Case{-32767.4, -32767},
        Case{-32767.6, -32768}, Case{-32768.7, -32768}, Case{-40000.0, -32768}, Case{1e30, 32767},
        Case{-1e30, -32768}}) {
    SCOPED_TRACE(c.sample);
    std::vector<float> ring(512, 0.0f);
    // Dividing by the tap makes the windowed sum come out as the wanted sample: 2.9 needs about
    // -19.05 in the ring.
    ring[index] = static_cast<float>(c.sample / tap);
    int16_t pcm[32];
    WindowToPcmMono(ring.data(), p, pcm);
    EXPECT_EQ(pcm[16], c.expected);
    for (int j = 0; j < 32; ++j) {
      if (j == 16) continue;
      // No other sample reads this ring index, so the rest of the slot must stay zero.
      ASSERT_EQ(pcm[j], 0) << j;
    }
  }
}

// The standard's analysis filter bank, with the synthesis window / 32 as its
// window (the analysis window C of the standard is D / 32 before D's rounding).
class StandardAnalysis {
 public:
  StandardAnalysis() : x_(512, 0.0) {}

  void TimeSlot(const double* input, float* subbands) {
    for (int i = 511; i >= 32; --i) x_[i] = x_[i - 32];
    // Newest sample first: input[31] lands in x_[0].
    for (int i = 31; i >= 0; --i) x_[i] = input[31 - i];
    double y[64] = {};
    for (int i = 0; i < 64; ++i) {
      for (int j = 0; j < 8; ++j) y[i] += D(i + 64 * j) / 32 * x_[i + 64 * j];
    }
    for (int i = 0; i < 32; ++i) {
      double sum = 0.0;
      for (int k = 0; k < 64; ++k) sum += std::cos((2 * i + 1) * (k - 16) * kPi / 64) * y[k];
      subbands[i] = static_cast<float>(sum);
    }
  }

 private:
  std::vector<double> x_;
};

TEST(SynthesisTest, AnalysisThenSynthesisRestoresTheSignal) {
  // The window is the prototype of a near-perfect-reconstruction filter
  // bank: analysed and resynthesised, a signal returns 481 samples later,
  // sign included, to within the filter bank's own error (about 1 LSB at
  // this level) and the rounding to integers.
  // Coefficients off by a few dozen units of 1/65536 push the error past it.
  constexpr int kGranules = 24;
  constexpr int kDelay = 481;
  std::mt19937 random(8);
  std::uniform_real_distribution<double> value(-10000.0, 10000.0);
  std::vector<double> signal(576 * kGranules);
  for (double& x : signal) x = value(random);

  const auto state = FreshState();
  StandardAnalysis analysis;
  std::vector<int16_t> pcm(signal.size());
  std::vector<float> hybrid(576);
  for (int g = 0; g < kGranules; ++g) {
    // The sub-bands of 18 slots, 32 signal samples each, make up one granule for the synthesis.
    for (int t = 0; t < 18; ++t) analysis.TimeSlot(&signal[576 * g + 32 * t], &hybrid[32 * t]);
    SynthesizeGranuleMono(*state, hybrid.data(), &pcm[576 * g]);
  }
  double squares = 0.0, largest = 0.0;
  int count = 0;
  // Starts at 1024, well past the delay, so that both filter banks' 512-value histories have
  // filled with signal; 12800 of the 13824 samples are compared.
  for (size_t n = 1024; n < signal.size(); ++n, ++count) {
    const double error = pcm[n] - signal[n - kDelay];
    squares += error * error;
    largest = std::max(largest, std::fabs(error));
  }
  const double rms = std::sqrt(squares / count);
  // Rounding to integers alone accounts for an rms of about 0.29.
  EXPECT_LT(rms, 0.8);
  EXPECT_LT(largest, 2.5);
}

TEST(SynthesisTest, WindowIsAntisymmetricAndSmooth) {
  for (int i = 1; i < 512; ++i) {
    // Multiples of 64 keep their sign when mirrored, so they are checked separately below: 448
    // against 64, 384 against 128, 320 against 192.
    if (i % 64 == 0) continue;
    ASSERT_EQ(kSynthesisWindowUnits[512 - i], -kSynthesisWindowUnits[i]) << i;
  }
  for (int k = 1; k < 4; ++k) {
    EXPECT_EQ(kSynthesisWindowUnits[512 - 64 * k], kSynthesisWindowUnits[64 * k]) << k;
  }
  // With the sign of every other 64-value block undone, D is the prototype
  // filter: smooth, so its third differences stay within the rounding of
  // the coefficients to 1/65536. A mistyped digit shows up here.
  auto prototype = [](int i) { return kSynthesisWindowUnits[i] * ((i / 64) % 2 ? -1 : 1); };
  for (int i = 0; i + 3 < 512; ++i) {
    // A third difference weighs its coefficients 1, 3, 3 and 1, so rounding errors of half a unit
    // add at most 4. One coefficient wrong by 10 units shifts two of these differences by 30, far
    // past the limit of 8.
    const int third = prototype(i + 3) - 3 * prototype(i + 2) + 3 * prototype(i + 1) - prototype(i);
    ASSERT_LE(std::abs(third), 8) << i;
  }
}

}  // namespace

}  // namespace ksound
