// A 16-bit PCM WAV file as ksound-play --out writes it, and the measures the
// tests hear it with.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct RenderedWav {
  uint16_t formatTag = 0;
  uint16_t channels = 0;
  uint32_t sampleRate = 0;
  uint16_t bitsPerSample = 0;
  std::vector<int16_t> samples;  // interleaved

  double Seconds() const;
};

// False (with a reason) when path is not a well-formed 16-bit PCM WAV file.
bool ReadRenderedWav(const std::string& path, RenderedWav& wav, std::string& reason);

// The amplitude of the sine at frequency in channel of the span [start,
// start + length) seconds, Hann-windowed (a full-scale sine gives 32767; a
// tone 20 Hz away in a half-second span gives almost nothing).
double ToneAmplitude(const RenderedWav& wav, int channel, double frequency, double start,
                     double length);
// The louder channel's ToneAmplitude.
double ToneAmplitudeEitherChannel(const RenderedWav& wav, double frequency, double start,
                                  double length);
// Root mean square of every sample of the span, all channels.
double RmsLevel(const RenderedWav& wav, double start, double length);
