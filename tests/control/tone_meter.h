// Measures one window of the captured mix: the level of a given frequency,
// so that two tones playing at once can be told apart and each be measured.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace ksound {

// Amplitude of the sine of frequency Hz in frames [begin, end) of one channel
// of interleaved stereo samples at rate Hz, as a fraction of full scale.
// A Hann window keeps a loud tone elsewhere in the spectrum from leaking into
// the measurement of a quiet one.
inline double ToneAmplitude(const std::vector<int16_t>& stereo, size_t begin, size_t end,
                            int channel, double frequency, double rate) {
  const double pi = std::acos(-1.0);
  const double coefficient = 2.0 * std::cos(2.0 * pi * frequency / rate);
  const size_t count = end - begin;
  double previous = 0, beforePrevious = 0, windowSum = 0;
  for (size_t i = 0; i < count; ++i) {
    const double weight =
        0.5 - 0.5 * std::cos(2.0 * pi * static_cast<double>(i) / static_cast<double>(count - 1));
    windowSum += weight;
    const double sample = stereo[2 * (begin + i) + static_cast<size_t>(channel)] / 32768.0;
    const double current = weight * sample + coefficient * previous - beforePrevious;
    beforePrevious = previous;
    previous = current;
  }
  const double power = previous * previous + beforePrevious * beforePrevious -
                       coefficient * previous * beforePrevious;
  return 2.0 * std::sqrt(power > 0 ? power : 0) / windowSum;
}

inline double Decibels(double amplitude) {
  return amplitude > 1e-9 ? 20.0 * std::log10(amplitude) : -180.0;
}

// The largest magnitude among frames [begin, end) of both channels.
inline int Peak(const std::vector<int16_t>& stereo, size_t begin, size_t end) {
  int peak = 0;
  for (size_t i = 2 * begin; i < 2 * end; ++i) {
    const int magnitude = stereo[i] < 0 ? -stereo[i] : stereo[i];
    if (magnitude > peak) peak = magnitude;
  }
  return peak;
}

}  // namespace ksound
