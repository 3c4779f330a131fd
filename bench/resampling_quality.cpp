// How clean the mixer's resampling is, for the rate pairs a game meets: one
// voice of a 16-bit tone mixed to 16-bit output through the mixer itself,
// then measured. For each pair and resampler it prints
//   - the pass band: the largest gain error (dB) of tones up to 0.8 of the
//     lower Nyquist frequency;
//   - the rejection: over tones across the whole source band, the strongest
//     stray output (dB below the tone): all the output of a tone beyond the
//     lower Nyquist frequency (its alias), and the output beyond the lower
//     Nyquist frequency of a tone below it (its images);
//   - for the same rate, whether the samples come out unchanged.
// Not a timed benchmark: run it and read the table.
#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/portable/mixer/mix_kernels.h"
#include "platform/portable/mixer/mixer.h"

namespace {

using ksound_portable::Mixer;
using ksound_portable::NotificationQueue;
using ksound_portable::Resampler;
using ksound_portable::SampleMemory;
using ksound_portable::Voice;

constexpr double kAmplitude = 0.9 * 32767;

WAVEFORMATEX Pcm(DWORD rate, WORD channels) {
  return WAVEFORMATEX{WAVE_FORMAT_PCM,
                      channels,
                      rate,
                      rate * channels * 2u,
                      static_cast<WORD>(channels * 2),
                      16,
                      0};
}

// One looping mono voice of samples at sourceRate, mixed into outputFrames
// of mono output at outputRate; the output as doubles.
std::vector<double> Mix(const std::vector<int16_t>& samples, uint32_t sourceRate,
                        uint32_t outputRate, uint32_t outputFrames) {
  auto memory = std::make_shared<SampleMemory>(static_cast<uint32_t>(samples.size() * 2));
  std::memcpy(memory->bytes.get(), samples.data(), samples.size() * 2);
  Voice voice(memory, Pcm(sourceRate, 1));
  Mixer mixer(outputRate);
  mixer.Add(&voice);
  NotificationQueue passed;
  {
    std::lock_guard<std::mutex> lock(voice.mutex);
    voice.SetGainsLocked();
    voice.PlayLocked(true, passed);
  }
  std::vector<int16_t> out(outputFrames * 2);
  mixer.Render(out.data(), outputFrames, passed);
  mixer.Remove(&voice);
  std::vector<double> left(outputFrames);
  for (uint32_t n = 0; n < outputFrames; ++n) left[n] = out[2 * n];
  return left;
}

// A whole number of periods of frequency in a buffer of about a second, so
// that the loop is seamless.
std::vector<int16_t> Tone(double frequency, uint32_t rate, double* exact) {
  const uint32_t frames = rate;
  const double periods = std::max(1.0, std::round(frequency * frames / rate));
  *exact = periods * rate / frames;
  std::vector<int16_t> samples(frames);
  for (uint32_t n = 0; n < frames; ++n)
    samples[n] =
        static_cast<int16_t>(std::lround(kAmplitude * std::sin(2 * M_PI * periods * n / frames)));
  return samples;
}

// Least-squares fit of a sine and a cosine at frequency; gives the amplitude
// and leaves the rest in x.
double RemoveTone(std::vector<double>& x, double frequency, double rate) {
  double ss = 0, sc = 0, cc = 0, xs = 0, xc = 0;
  for (size_t n = 0; n < x.size(); ++n) {
    const double s = std::sin(2 * M_PI * frequency * n / rate);
    const double c = std::cos(2 * M_PI * frequency * n / rate);
    ss += s * s;
    sc += s * c;
    cc += c * c;
    xs += x[n] * s;
    xc += x[n] * c;
  }
  const double det = ss * cc - sc * sc;
  const double a = (xs * cc - xc * sc) / det;
  const double b = (xc * ss - xs * sc) / det;
  for (size_t n = 0; n < x.size(); ++n)
    x[n] -= a * std::sin(2 * M_PI * frequency * n / rate) +
            b * std::cos(2 * M_PI * frequency * n / rate);
  return std::hypot(a, b);
}

void Fft(std::vector<std::complex<double>>& a) {
  const size_t n = a.size();
  for (size_t i = 1, j = 0; i < n; ++i) {
    size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(a[i], a[j]);
  }
  for (size_t length = 2; length <= n; length <<= 1) {
    const std::complex<double> turn = std::polar(1.0, -2 * M_PI / static_cast<double>(length));
    for (size_t i = 0; i < n; i += length) {
      std::complex<double> w = 1;
      for (size_t k = 0; k < length / 2; ++k) {
        const std::complex<double> u = a[i + k];
        const std::complex<double> v = a[i + k + length / 2] * w;
        a[i + k] = u + v;
        a[i + k + length / 2] = u - v;
        w *= turn;
      }
    }
  }
}

// RMS of the part of x above frequency (Hann-windowed spectrum, scaled so
// that a full-band signal gives its own RMS).
double RmsAbove(const std::vector<double>& x, double frequency, double rate) {
  std::vector<std::complex<double>> spectrum(x.size());
  double windowPower = 0;
  for (size_t n = 0; n < x.size(); ++n) {
    const double w = 0.5 - 0.5 * std::cos(2 * M_PI * n / x.size());
    spectrum[n] = x[n] * w;
    windowPower += w * w;
  }
  Fft(spectrum);
  const size_t first = static_cast<size_t>(std::ceil(frequency / rate * x.size()));
  double power = 0;
  for (size_t k = first; k <= x.size() / 2; ++k)
    power += std::norm(spectrum[k]) * (k == x.size() / 2 ? 1 : 2);
  return std::sqrt(power / windowPower / x.size());
}

double Decibels(double ratio) { return 20 * std::log10(std::max(ratio, 1e-12)); }

struct Figures {
  double passBandError;  // dB, largest deviation
  double rejection;      // dB, strongest content beyond the lower Nyquist frequency
  double worstAt;        // Hz, the tone that gave it
};

constexpr uint32_t kMeasured = 16384;  // output frames analysed, after a settling lead-in
constexpr uint32_t kLeadIn = 2048;

std::vector<double> Measured(const std::vector<int16_t>& tone, uint32_t sourceRate,
                             uint32_t outputRate) {
  std::vector<double> out = Mix(tone, sourceRate, outputRate, kLeadIn + kMeasured);
  return std::vector<double>(out.begin() + kLeadIn, out.end());
}

Figures Measure(uint32_t sourceRate, uint32_t outputRate) {
  const double lowerNyquist = std::min(sourceRate, outputRate) / 2.0;
  Figures figures{0, -200, 0};
  // Pass band.
  for (double share = 0.05; share <= 0.8001; share += 0.05) {
    double frequency;
    const std::vector<int16_t> tone = Tone(share * lowerNyquist, sourceRate, &frequency);
    std::vector<double> out = Measured(tone, sourceRate, outputRate);
    const double gain = RemoveTone(out, frequency, outputRate) / kAmplitude;
    figures.passBandError = std::max(figures.passBandError, std::fabs(Decibels(gain)));
  }
  // Rejection, over tones across the source's band: what remains beyond the
  // lower Nyquist frequency once the tone itself (if the output carries it)
  // is taken out.
  const double sourceNyquist = sourceRate / 2.0;
  for (int i = 1; i < 200; ++i) {
    double frequency;
    const std::vector<int16_t> tone = Tone(sourceNyquist * i / 200.0, sourceRate, &frequency);
    std::vector<double> out = Measured(tone, sourceRate, outputRate);
    double stray;
    if (frequency < lowerNyquist) {
      // Images: copies of the tone above the source's band.
      RemoveTone(out, frequency, outputRate);
      stray = RmsAbove(out, lowerNyquist, outputRate);
    } else {
      // A tone the output cannot carry: all that comes out is its alias.
      stray = RmsAbove(out, 0, outputRate);
    }
    // Against the tone's own RMS.
    const double level = Decibels(stray / (kAmplitude / std::sqrt(2.0)));
    if (level > figures.rejection) {
      figures.rejection = level;
      figures.worstAt = frequency;
    }
  }
  figures.rejection = -figures.rejection;
  return figures;
}

bool CopiesExactly(uint32_t rate) {
  std::vector<int16_t> noise(rate);
  uint32_t state = 12345;
  for (int16_t& sample : noise) {
    state = state * 1664525u + 1013904223u;
    sample = static_cast<int16_t>(state >> 16);
  }
  const std::vector<double> out = Mix(noise, rate, rate, rate / 2);
  for (size_t n = 0; n < out.size(); ++n)
    if (out[n] != noise[n]) return false;
  return true;
}

}  // namespace

int main() {
  struct Pair {
    uint32_t source;
    uint32_t output;
  };
  const Pair pairs[] = {{44100, 22050}, {11025, 22050}, {8000, 22050}, {48000, 22050},
                        {22050, 44100}, {32000, 22050}, {96000, 22050}};
  struct Named {
    const char* name;
    Resampler resampler;
  };
  const Named resamplers[] = {{"band-limited", Resampler::kBandLimited},
                              {"linear", Resampler::kLinear}};
  std::printf("%-16s %-13s %22s %18s %14s\n", "rate pair", "resampler", "pass band error (dB)",
              "rejection (dB)", "worst tone (Hz)");
  for (const Named& named : resamplers) {
    ksound_portable::SetResampler(named.resampler);
    for (const Pair& pair : pairs) {
      const Figures f = Measure(pair.source, pair.output);
      char name[32];
      std::snprintf(name, sizeof name, "%u->%u", pair.source, pair.output);
      std::printf("%-16s %-13s %22.4f %18.1f %14.1f\n", name, named.name, f.passBandError,
                  f.rejection, f.worstAt);
    }
  }
  ksound_portable::SetResampler(Resampler::kBandLimited);
  std::printf("22050->22050 copied exactly: %s\n", CopiesExactly(22050) ? "yes" : "NO");
  return 0;
}
