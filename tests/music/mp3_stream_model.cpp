#include "mp3_stream_model.h"

#include <algorithm>
#include <cmath>

ExpectedStream ExpectedFromDecoder(const DecodedMp3& decoded, uint32_t halfBytes, bool loop,
                                   int periods) {
  const size_t halfSamples = halfBytes / 2;
  std::vector<std::vector<int16_t>> refills(1, std::vector<int16_t>(halfSamples, 0));
  ExpectedStream expected;
  expected.heardPeriods = periods;
  size_t pass = 0;
  size_t frame = 0;
  // The cursor ends on the start of the period after the last, whose refill
  // has been made too.
  for (int j = 1; j <= periods; ++j) {
    std::vector<int16_t> fill;
    fill.reserve(halfSamples);
    const auto& frames = decoded.passes[std::min(pass, decoded.passes.size() - 1)];
    while (frame < frames.size() && fill.size() + frames[frame].size() <= halfSamples) {
      fill.insert(fill.end(), frames[frame].begin(), frames[frame].end());
      ++frame;
    }
    const bool ended = fill.size() < halfSamples;
    const bool wroteSamples = !fill.empty();
    if (j < periods) expected.decodedSamplesHeard += fill.size();
    fill.resize(halfSamples, 0);
    refills.push_back(std::move(fill));
    if (ended) {
      ++expected.refillsThatEnded;
      ++pass;
      frame = 0;
      if (!loop) {
        expected.stopPeriod = wroteSamples ? j + 1 : j;
        expected.heardPeriods = std::min(expected.stopPeriod, periods);
        break;
      }
    }
  }
  for (int p = 0; p < periods; ++p) {
    if (p < expected.heardPeriods)
      expected.samples.insert(expected.samples.end(), refills[p].begin(), refills[p].end());
    else
      expected.samples.insert(expected.samples.end(), halfSamples, 0);
  }
  return expected;
}

std::vector<int16_t> ResampleToStereo(const std::vector<int16_t>& samples, int channels,
                                      uint32_t rate, uint32_t outputRate, size_t outputFrames) {
  std::vector<int16_t> out(outputFrames * 2, 0);
  const size_t frames = samples.size() / static_cast<size_t>(channels);
  for (size_t k = 0; k < outputFrames; ++k) {
    const double at = static_cast<double>(k) * rate / outputRate;
    const size_t i = static_cast<size_t>(at);
    if (i >= frames) break;
    const double fraction = at - static_cast<double>(i);
    for (int c = 0; c < 2; ++c) {
      const int source = channels == 1 ? 0 : c;
      const double a = samples[i * channels + source];
      const double b = i + 1 < frames ? samples[(i + 1) * channels + source] : a;
      out[2 * k + c] = static_cast<int16_t>(std::lround(a + (b - a) * fraction));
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
  if (aa == 0 && bb == 0) return 1;
  if (aa == 0 || bb == 0) return 0;
  return ab / std::sqrt(aa * bb);
}

double Rms(const std::vector<int16_t>& samples, size_t first, size_t count) {
  double sum = 0;
  size_t n = 0;
  for (size_t i = 2 * first; i < 2 * (first + count) && i < samples.size(); ++i, ++n)
    sum += static_cast<double>(samples[i]) * samples[i];
  return n == 0 ? 0 : std::sqrt(sum / static_cast<double>(n));
}
