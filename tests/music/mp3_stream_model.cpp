/*
 * Builds the sound a capture should contain and measures how alike two recordings are.
 * ExpectedFromStream lays out decoded passes at the file's own rate and ResampleToStereo takes
 * such samples to the output rate. PassBandOf can then filter both sides alike before Correlation
 * and Rms judge shape and level; these three assume interleaved stereo.
 */
#include "mp3_stream_model.h"

#include <algorithm>
#include <cmath>

namespace ksound {

ExpectedStream ExpectedFromStream(const std::vector<std::vector<int16_t>>& passes, int channels,
                                  bool loop, size_t frames) {
  ExpectedStream expected;
  const size_t wanted = frames * static_cast<size_t>(channels);
  for (size_t pass = 0; expected.samples.size() < wanted && pass < passes.size(); ++pass) {
    expected.samples.insert(expected.samples.end(), passes[pass].begin(), passes[pass].end());
    if (!loop) break;
  }
  if (!loop && !passes.empty())
    expected.endFrame = static_cast<int64_t>(passes[0].size() / static_cast<size_t>(channels));
  // Cuts the surplus or fills up with silence. For stereo passes of 1000 samples and 700 frames,
  // looping joins two passes and cuts 2000 samples to 1400; played once, 400 zeros follow and
  // endFrame is 500. A loop given too few passes also ends in silence.
  expected.samples.resize(wanted, 0);
  return expected;
}

namespace {

// The pass band's filter: a Kaiser-windowed sinc with 80 dB of stop band.
constexpr double kStopBandDecibels = 80.0;

// Sums the power series of the modified Bessel function, each term made from the one before. For
// the beta used here, about 7.86, the terms are negligible well before the last.
double BesselI0(double x) {
  double sum = 1, term = 1;
  for (int k = 1; k < 60; ++k) {
    term *= (x / (2 * k)) * (x / (2 * k));
    sum += term;
  }
  return sum;
}

// Half the length, in samples, for a transition band of that width (cycles
// per sample).
double KaiserHalfWidth(double transition) {
  return (kStopBandDecibels - 7.95) / (14.36 * transition) / 2;
}

// The tap at t samples from the centre, cut-off in cycles per sample.
double LowPassTap(double t, double cutoff, double halfWidth) {
  const double beta = 0.1102 * (kStopBandDecibels - 8.7);
  const double x = t / halfWidth;
  // The tap is zero from the window's edge outwards, which also keeps the square root below from a
  // negative argument.
  if (x <= -1 || x >= 1) return 0;
  const double u = 2 * cutoff * t;
  const double sinc = u == 0 ? 1 : std::sin(M_PI * u) / (M_PI * u);
  return 2 * cutoff * sinc * BesselI0(beta * std::sqrt(1 - x * x)) / BesselI0(beta);
}

}  // namespace

std::vector<int16_t> ResampleToStereo(const std::vector<int16_t>& samples, int channels,
                                      uint32_t rate, uint32_t outputRate, size_t outputFrames) {
  // A Hann-windowed sinc evaluated at every output position, its cut-off
  // below the lower of the two Nyquist frequencies, flat beyond 0.8 of it.
  const double ratio = static_cast<double>(rate) / outputRate;
  // From 48000 to 24000 Hz the ratio is 2: the cut-off falls to 0.225, which is 10800 Hz and below
  // the output's limit of 12000, and the filter widens to 96 frames on each side.
  const double cutoff = 0.45 / std::max(1.0, ratio);   // cycles per source frame
  const double halfWidth = 48 * std::max(1.0, ratio);  // source frames
  std::vector<int16_t> out(outputFrames * 2, 0);
  const int64_t frames = static_cast<int64_t>(samples.size()) / channels;
  for (size_t k = 0; k < outputFrames; ++k) {
    const double at = static_cast<double>(k) * ratio;
    // Frames outside the input count as silence; for empty input last is -1 and the output stays
    // zero.
    const int64_t first = std::max<int64_t>(0, static_cast<int64_t>(std::ceil(at - halfWidth)));
    const int64_t last =
        std::min<int64_t>(frames - 1, static_cast<int64_t>(std::floor(at + halfWidth)));
    double sum[2] = {0, 0};
    for (int64_t i = first; i <= last; ++i) {
      const double t = at - static_cast<double>(i);
      const double u = 2 * cutoff * t;
      const double sinc = u == 0 ? 1 : std::sin(M_PI * u) / (M_PI * u);
      const double weight = 2 * cutoff * sinc * (0.5 + 0.5 * std::cos(M_PI * t / halfWidth));
      for (int c = 0; c < 2; ++c)
        sum[c] += weight * samples[i * channels + (channels == 1 ? 0 : c)];
    }
    for (int c = 0; c < 2; ++c)
      out[2 * k + c] = static_cast<int16_t>(std::lround(std::clamp(sum[c], -32768.0, 32767.0)));
  }
  return out;
}

std::vector<int16_t> PassBandOf(const std::vector<int16_t>& stereo, uint32_t rate,
                                uint32_t outputRate) {
  const double lowerNyquist = std::min(rate, outputRate) / 2.0;
  const double cutoff = 0.75 * lowerNyquist / outputRate;
  // With equal rates the transition is 0.025 cycles per sample and the half width about 100.4,
  // which gives 201 taps. They are centred, so the output is not delayed against the input.
  const double halfWidth = KaiserHalfWidth(0.05 * lowerNyquist / outputRate);
  const int reach = static_cast<int>(halfWidth);
  std::vector<double> taps;
  for (int t = -reach; t <= reach; ++t) taps.push_back(LowPassTap(t, cutoff, halfWidth));
  const int64_t frames = static_cast<int64_t>(stereo.size() / 2);
  std::vector<int16_t> out(stereo.size());
  for (int64_t n = 0; n < frames; ++n) {
    for (int c = 0; c < 2; ++c) {
      double sum = 0;
      for (int t = -reach; t <= reach; ++t) {
        const int64_t i = n - t;
        if (i >= 0 && i < frames) sum += taps[static_cast<size_t>(t + reach)] * stereo[2 * i + c];
      }
      out[2 * n + c] = static_cast<int16_t>(std::lround(std::clamp(sum, -32768.0, 32767.0)));
    }
  }
  return out;
}

double Correlation(const std::vector<int16_t>& a, const std::vector<int16_t>& b, size_t first,
                   size_t count) {
  double ab = 0, aa = 0, bb = 0;
  for (size_t i = 2 * first; i < 2 * (first + count) && i < a.size() && i < b.size(); ++i) {
    ab += static_cast<double>(a[i]) * b[i];
    aa += static_cast<double>(a[i]) * a[i];
    bb += static_cast<double>(b[i]) * b[i];
  }
  // Silence would divide by zero, so it is settled first; a range that starts past the end of
  // either vector gives 1 too. Level does not count: a copy at half volume still correlates at
  // about 1.
  if (aa == 0 && bb == 0) return 1;
  if (aa == 0 || bb == 0) return 0;
  return ab / std::sqrt(aa * bb);
}

double Rms(const std::vector<int16_t>& samples, size_t first, size_t count) {
  double sum = 0;
  size_t n = 0;
  // Counts the samples really read, over both channels, so a range cut short by the end is
  // averaged over what exists.
  for (size_t i = 2 * first; i < 2 * (first + count) && i < samples.size(); ++i, ++n)
    sum += static_cast<double>(samples[i]) * samples[i];
  return n == 0 ? 0 : std::sqrt(sum / static_cast<double>(n));
}

}  // namespace ksound
