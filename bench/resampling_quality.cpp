// How clean the mixer's resampling is, for the rate pairs a game meets and
// the extremes DirectSound's rates allow, next to libsamplerate's best sinc
// and soxr's very high quality on the same signals. One voice of a looping
// 16-bit tone is mixed through the mixer itself, as a buffer that does not
// change while it plays (an effect: from its copy at twice its rate) and as
// a stream (music: straight from the samples); the peers resample the same
// tone, repeated. For each pair it prints
//   - the pass band: the largest gain error (dB) of tones up to 0.9 of the
//     lower Nyquist frequency (target: within 0.1 dB);
//   - the rejection: over tones across the whole source band, the strongest
//     stray output (dB below the tone): all the output of a tone beyond the
//     lower Nyquist frequency (its alias), and the output beyond the lower
//     Nyquist frequency of a tone below it (its images) (target: 90 dB);
// and last, whether a source at the output's rate comes out unchanged.
// Not a timed benchmark: run it and read the table (about a minute).
#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/portable/mixer/mix_kernels.h"
#include "platform/portable/mixer/mixer.h"

#if defined(KSOUND_HAVE_SAMPLERATE)
#include <samplerate.h>
#endif
#if defined(KSOUND_HAVE_SOXR)
#include <soxr.h>
#endif

namespace {

using ksound_portable::Mixer;
using ksound_portable::NotificationQueue;
using ksound_portable::SampleMemory;
using ksound_portable::Voice;

constexpr double kAmplitude = 0.9 * 32767;
constexpr double kPassBandTarget = 0.1;
constexpr double kRejectionTarget = 90.0;
constexpr uint32_t kMeasured = 16384;  // output frames analysed, after a settling lead-in
constexpr uint32_t kLeadIn = 2048;

WAVEFORMATEX Mono16(DWORD rate) {
  return WAVEFORMATEX{WAVE_FORMAT_PCM, 1, rate, rate * 2u, 2, 16, 0};
}

// A resampler under test: samples at sourceRate (a seamless loop) into
// frames output frames at outputRate.
using Resample =
    std::function<std::vector<double>(const std::vector<int16_t>& samples, uint32_t sourceRate,
                                      uint32_t outputRate, uint32_t frames)>;

// One looping mono voice of samples, mixed into frames of output; the left
// channel, as doubles. A stream is mixed as music is: straight from the
// samples, as they are at the moment of mixing.
std::vector<double> MixVoice(const std::vector<int16_t>& samples, uint32_t sourceRate,
                             uint32_t outputRate, uint32_t frames, bool stream) {
  auto memory = std::make_shared<SampleMemory>(static_cast<uint32_t>(samples.size() * 2));
  std::memcpy(memory->bytes.get(), samples.data(), samples.size() * 2);
  if (stream) memory->MarkStreamed();
  Voice voice(memory, Mono16(sourceRate));
  Mixer mixer(outputRate);
  mixer.Add(&voice);
  voice.PrepareCopy();
  NotificationQueue passed;
  {
    std::lock_guard<std::mutex> lock(voice.mutex);
    voice.SetGainsLocked();
    voice.PlayLocked(true, passed);
  }
  std::vector<int16_t> out(static_cast<size_t>(frames) * 2);
  mixer.Render(out.data(), frames, passed);
  mixer.Remove(&voice);
  std::vector<double> left(frames);
  for (uint32_t n = 0; n < frames; ++n) left[n] = out[2 * n];
  return left;
}

// The loop repeated to cover frames of output at outputRate, on [-1, 1).
std::vector<float> Repeated(const std::vector<int16_t>& samples, uint32_t sourceRate,
                            uint32_t outputRate, uint32_t frames) {
  const size_t length = static_cast<size_t>(uint64_t{frames} * sourceRate / outputRate) + 4096;
  std::vector<float> in(length);
  for (size_t n = 0; n < length; ++n) in[n] = samples[n % samples.size()] / 32768.0f;
  return in;
}

// Rounded to 16 bits, as every mixer's output is.
std::vector<double> Rounded(const std::vector<float>& out, uint32_t frames) {
  std::vector<double> rounded(frames);
  for (uint32_t n = 0; n < frames && n < out.size(); ++n)
    rounded[n] = std::max(-32768.0, std::min(32767.0, std::nearbyint(out[n] * 32768.0)));
  return rounded;
}

#if defined(KSOUND_HAVE_SAMPLERATE)
std::vector<double> Samplerate(const std::vector<int16_t>& samples, uint32_t sourceRate,
                               uint32_t outputRate, uint32_t frames) {
  const std::vector<float> in = Repeated(samples, sourceRate, outputRate, frames);
  std::vector<float> out(frames + 64);
  SRC_DATA data{};
  data.data_in = in.data();
  data.data_out = out.data();
  data.input_frames = static_cast<long>(in.size());
  data.output_frames = static_cast<long>(out.size());
  data.src_ratio = static_cast<double>(outputRate) / sourceRate;
  if (src_simple(&data, SRC_SINC_BEST_QUALITY, 1) != 0) return {};
  return Rounded(out, frames);
}
#endif

#if defined(KSOUND_HAVE_SOXR)
std::vector<double> Soxr(const std::vector<int16_t>& samples, uint32_t sourceRate,
                         uint32_t outputRate, uint32_t frames) {
  const std::vector<float> in = Repeated(samples, sourceRate, outputRate, frames);
  std::vector<float> out(frames);
  const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
  const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_VHQ, 0);
  soxr_error_t error = nullptr;
  soxr_t resampler = soxr_create(sourceRate, outputRate, 1, &error, &io, &quality, nullptr);
  if (resampler == nullptr) return {};
  // It gives what it has at each call: called until the output is full.
  size_t read = 0;
  size_t made = 0;
  while (made < out.size() && error == nullptr) {
    size_t done = 0;
    size_t given = 0;
    const bool more = read < in.size();
    error = soxr_process(resampler, more ? in.data() + read : nullptr, in.size() - read, &done,
                         out.data() + made, out.size() - made, &given);
    read += done;
    made += given;
    if (!more && given == 0) break;
  }
  soxr_delete(resampler);
  if (error != nullptr || made < out.size()) return {};
  return Rounded(out, frames);
}
#endif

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
  bool measured = false;
  double passBandError = 0;  // dB, largest deviation
  double rejection = 0;      // dB, strongest content beyond the lower Nyquist frequency
  double worstAt = 0;        // Hz, the tone that gave it
};

std::vector<double> Measured(const Resample& resample, const std::vector<int16_t>& tone,
                             uint32_t sourceRate, uint32_t outputRate) {
  std::vector<double> out = resample(tone, sourceRate, outputRate, kLeadIn + kMeasured);
  if (out.size() < kLeadIn + kMeasured) return {};
  return std::vector<double>(out.begin() + kLeadIn, out.end());
}

Figures Measure(const Resample& resample, uint32_t sourceRate, uint32_t outputRate) {
  const double lowerNyquist = std::min(sourceRate, outputRate) / 2.0;
  Figures figures;
  double strongest = -300;
  for (double share = 0.05; share <= 0.9001; share += 0.05) {
    double frequency;
    const std::vector<int16_t> tone = Tone(share * lowerNyquist, sourceRate, &frequency);
    std::vector<double> out = Measured(resample, tone, sourceRate, outputRate);
    if (out.empty()) return figures;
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
    std::vector<double> out = Measured(resample, tone, sourceRate, outputRate);
    if (out.empty()) return figures;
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
    if (level > strongest) {
      strongest = level;
      figures.worstAt = frequency;
    }
  }
  figures.rejection = -strongest;
  figures.measured = true;
  return figures;
}

bool CopiesExactly(uint32_t rate) {
  std::vector<int16_t> noise(rate);
  uint32_t state = 12345;
  for (int16_t& sample : noise) {
    state = state * 1664525u + 1013904223u;
    sample = static_cast<int16_t>(state >> 16);
  }
  for (bool stream : {false, true}) {
    const std::vector<double> out = MixVoice(noise, rate, rate, rate / 2, stream);
    for (size_t n = 0; n < out.size(); ++n)
      if (out[n] != noise[n]) return false;
  }
  return true;
}

struct Pair {
  uint32_t source;
  uint32_t output;
};

struct Named {
  const char* name;
  Resample resample;
  bool ours;
};

}  // namespace

int main() {
  // The common effect and music rates into the usual card rates; the
  // downsampling a 96 kHz file or a raised frequency needs; the largest
  // ratio DirectSound's frequencies allow into the lowest output rate.
  std::vector<Pair> pairs;
  for (uint32_t output : {44100u, 48000u})
    for (uint32_t source : {8000u, 11025u, 16000u, 22050u, 32000u, 44100u, 48000u, 96000u})
      if (source != output) pairs.push_back(Pair{source, output});
  for (const Pair& pair : {Pair{44100, 22050}, Pair{100000, 48000}, Pair{200000, 8000}})
    pairs.push_back(pair);
  const Named resamplers[] = {
    {"ksound effect",
     [](const std::vector<int16_t>& s, uint32_t in, uint32_t out, uint32_t n) {
       return MixVoice(s, in, out, n, false);
     },
     true},
    {"ksound stream",
     [](const std::vector<int16_t>& s, uint32_t in, uint32_t out, uint32_t n) {
       return MixVoice(s, in, out, n, true);
     },
     true},
#if defined(KSOUND_HAVE_SAMPLERATE)
    {"libsamplerate", Samplerate, false},
#endif
#if defined(KSOUND_HAVE_SOXR)
    {"soxr VHQ", Soxr, false},
#endif
  };
  const size_t kinds = sizeof resamplers / sizeof resamplers[0];

  // The pairs are measured side by side, a few threads at a time.
  std::vector<Figures> figures(pairs.size() * kinds);
  const size_t jobs = figures.size();
  const unsigned workers = std::max(1u, std::min(6u, std::thread::hardware_concurrency()));
  std::vector<std::thread> threads;
  for (unsigned w = 0; w < workers; ++w)
    threads.emplace_back([&, w] {
      for (size_t job = w; job < jobs; job += workers) {
        const Pair& pair = pairs[job / kinds];
        figures[job] = Measure(resamplers[job % kinds].resample, pair.source, pair.output);
      }
    });
  for (std::thread& thread : threads) thread.join();

  std::printf("%-15s %-14s %16s %15s %16s\n", "rate pair", "resampler", "pass band (dB)",
              "rejection (dB)", "worst tone (Hz)");
  std::printf("%-15s %-14s %16s %15s\n", "targets", "", "within 0.1", "at least 90");
  int misses = 0;
  for (size_t p = 0; p < pairs.size(); ++p) {
    char name[32];
    std::snprintf(name, sizeof name, "%u->%u", pairs[p].source, pairs[p].output);
    for (size_t k = 0; k < kinds; ++k) {
      const Figures& f = figures[p * kinds + k];
      if (!f.measured) {
        std::printf("%-15s %-14s %16s\n", k == 0 ? name : "", resamplers[k].name, "failed");
        continue;
      }
      const bool meets = f.passBandError <= kPassBandTarget && f.rejection >= kRejectionTarget;
      if (resamplers[k].ours && !meets) ++misses;
      std::printf("%-15s %-14s %16.4f %15.1f %16.1f%s\n", k == 0 ? name : "", resamplers[k].name,
                  f.passBandError, f.rejection, f.worstAt,
                  resamplers[k].ours ? (meets ? "" : "  misses the targets") : "");
    }
  }
  const bool copied = CopiesExactly(44100) && CopiesExactly(48000);
  std::printf("a source at the output's rate copied exactly: %s\n", copied ? "yes" : "NO");
  std::printf("ksound: %d of %zu pairs miss the targets\n", misses, pairs.size() * 2);
  return misses == 0 && copied ? 0 : 1;
}
