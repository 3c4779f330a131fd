/*
 * Loads a 16-bit PCM WAV file and measures how loud a tone or a whole span of it is.
 * ReadRenderedWav checks the container and walks its chunks up to the first data chunk. The
 * measures then turn seconds into frames with SpanFrames and index the interleaved samples. Their
 * results are in sample units, and a span wholly outside the file gives 0.
 */
#include "rendered_wav.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

namespace {

uint32_t Read32(const std::vector<uint8_t>& bytes, size_t at) {
  // Widened before shifting, because a byte promotes to int and 0x80 << 24 does not fit one.
  return static_cast<uint32_t>(bytes[at]) | static_cast<uint32_t>(bytes[at + 1]) << 8 |
         static_cast<uint32_t>(bytes[at + 2]) << 16 | static_cast<uint32_t>(bytes[at + 3]) << 24;
}
uint16_t Read16(const std::vector<uint8_t>& bytes, size_t at) {
  return static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

// Frame range of a span, clipped to the file.
void SpanFrames(const RenderedWav& wav, double start, double length, size_t& first, size_t& count) {
  const size_t frames = wav.channels == 0 ? 0 : wav.samples.size() / wav.channels;
  first = std::min(frames, static_cast<size_t>(std::max(0.0, start) * wav.sampleRate));
  // first is at most frames, so the subtraction cannot wrap. With one second at 22050 Hz, start
  // 0.5 and length 1 give first 11025 and count 11025.
  count = std::min(frames - first, static_cast<size_t>(std::max(0.0, length) * wav.sampleRate));
}

}  // namespace

double RenderedWav::Seconds() const {
  if (channels == 0 || sampleRate == 0) return 0;
  return static_cast<double>(samples.size() / channels) / sampleRate;
}

bool ReadRenderedWav(const std::string& path, RenderedWav& wav, std::string& reason) {
  std::ifstream file(path, std::ios::binary);
  // The comma operator sets the reason and then returns false.
  if (!file) return reason = "cannot open " + path, false;
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)),
                                   std::istreambuf_iterator<char>());
  if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
      std::memcmp(bytes.data() + 8, "WAVE", 4) != 0)
    return reason = "not a RIFF WAVE file", false;
  // The RIFF size leaves out its own eight-byte header: a 1044-byte file must say 1036.
  if (Read32(bytes, 4) != bytes.size() - 8)
    return reason = "the RIFF size is not the file's", false;
  bool haveFormat = false;
  for (size_t at = 12; at + 8 <= bytes.size();) {
    const uint32_t size = Read32(bytes, at + 4);
    const size_t body = at + 8;
    // Compared by subtraction, so a huge size cannot overflow the sum; the loop condition keeps
    // body within the file.
    if (size > bytes.size() - body) return reason = "a chunk runs past the end", false;
    if (std::memcmp(&bytes[at], "fmt ", 4) == 0 && size >= 16) {
      wav.formatTag = Read16(bytes, body);
      wav.channels = Read16(bytes, body + 2);
      wav.sampleRate = Read32(bytes, body + 4);
      wav.bitsPerSample = Read16(bytes, body + 14);
      haveFormat = true;
    } else if (std::memcmp(&bytes[at], "data", 4) == 0) {
      // The fmt chunk has to come before the data, since it says how to read it.
      if (!haveFormat || wav.formatTag != 1 || wav.bitsPerSample != 16)
        return reason = "the data is not 16-bit PCM", false;
      wav.samples.resize(size / 2);
      for (size_t i = 0; i < wav.samples.size(); ++i)
        wav.samples[i] = static_cast<int16_t>(Read16(bytes, body + 2 * i));
      return true;
    }
    // Chunks are padded to an even length: a body at 20 with size 5 puts the next chunk at 26.
    at = body + size + size % 2;
  }
  return reason = "no data chunk", false;
}

double ToneAmplitude(const RenderedWav& wav, int channel, double frequency, double start,
                     double length) {
  size_t first = 0;
  size_t count = 0;
  SpanFrames(wav, start, length, first, count);
  // A single frame would make the window divide by zero.
  if (count < 2 || channel >= wav.channels) return 0;
  const double pi = std::acos(-1.0);
  double real = 0;
  double imaginary = 0;
  double windowSum = 0;
  for (size_t i = 0; i < count; ++i) {
    const double window = 0.5 - 0.5 * std::cos(2 * pi * static_cast<double>(i) / (count - 1));
    const double sample = wav.samples[(first + i) * wav.channels + channel];
    const double phase = 2 * pi * frequency * static_cast<double>(i) / wav.sampleRate;
    real += window * sample * std::cos(phase);
    imaginary += window * sample * std::sin(phase);
    windowSum += window;
  }
  // Using both cosine and sine makes the phase irrelevant. A sine of amplitude A sums to about A /
  // 2 times windowSum, hence the 2.
  return 2 * std::sqrt(real * real + imaginary * imaginary) / windowSum;
}

double ToneAmplitudeEitherChannel(const RenderedWav& wav, double frequency, double start,
                                  double length) {
  double loudest = 0;
  for (int channel = 0; channel < wav.channels; ++channel)
    loudest = std::max(loudest, ToneAmplitude(wav, channel, frequency, start, length));
  return loudest;
}

double RmsLevel(const RenderedWav& wav, double start, double length) {
  size_t first = 0;
  size_t count = 0;
  SpanFrames(wav, start, length, first, count);
  if (count == 0) return 0;
  double sum = 0;
  for (size_t i = first * wav.channels; i < (first + count) * wav.channels; ++i)
    sum += static_cast<double>(wav.samples[i]) * wav.samples[i];
  return std::sqrt(sum / static_cast<double>(count * wav.channels));
}
