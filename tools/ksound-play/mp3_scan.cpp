#include "mp3_scan.h"

#include <fstream>
#include <iterator>
#include <vector>

namespace ksound_play {
namespace {

uint64_t StreamHalfBytes(uint64_t bytesPerSecond) { return (bytesPerSecond + 4607) / 4608 * 4608; }

// Layer III bit rates in kbit/s by index, for MPEG-1 and for MPEG-2 and 2.5.
const uint32_t kMpeg1Rates[16] = {0,   32,  40,  48,  56,  64,  80,  96,
                                  112, 128, 160, 192, 224, 256, 320, 0};
const uint32_t kMpeg2Rates[16] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0};
const uint32_t kMpeg1SampleRates[3] = {44100, 48000, 32000};

struct Header {
  uint32_t bytes;
  uint32_t samples;
  uint32_t sampleRate;
  uint32_t channels;
};

// Decodes the four header bytes at p; false for anything but a Layer III
// header with a known bit rate and sample rate.
bool ReadHeader(const uint8_t* p, Header& header) {
  if (p[0] != 0xFF || (p[1] & 0xE0) != 0xE0) return false;
  const uint32_t version = (p[1] >> 3) & 3;  // 0: 2.5, 2: 2, 3: 1
  const uint32_t layer = (p[1] >> 1) & 3;    // 1: Layer III
  const uint32_t rateIndex = p[2] >> 4;
  const uint32_t sampleRateIndex = (p[2] >> 2) & 3;
  if (version == 1 || layer != 1 || sampleRateIndex == 3) return false;
  const bool mpeg1 = version == 3;
  const uint32_t kbps = (mpeg1 ? kMpeg1Rates : kMpeg2Rates)[rateIndex];
  if (kbps == 0) return false;
  uint32_t sampleRate = kMpeg1SampleRates[sampleRateIndex];
  if (!mpeg1) sampleRate /= version == 2 ? 2 : 4;
  const uint32_t padding = (p[2] >> 1) & 1;
  header.samples = mpeg1 ? 1152 : 576;
  header.bytes = (mpeg1 ? 144000 : 72000) * kbps / sampleRate + padding;
  header.sampleRate = sampleRate;
  header.channels = (p[3] >> 6) == 3 ? 1 : 2;
  return true;
}

size_t Id3v2Size(const uint8_t* bytes, size_t size) {
  if (size < 10 || bytes[0] != 'I' || bytes[1] != 'D' || bytes[2] != '3') return 0;
  size_t body = 0;
  for (int i = 6; i < 10; ++i) body = body << 7 | (bytes[i] & 0x7F);
  const size_t footer = (bytes[5] & 0x10) ? 10 : 0;
  return 10 + body + footer;
}

}  // namespace

Mp3Length MeasureMp3(const uint8_t* bytes, size_t size) {
  Mp3Length length;
  size_t at = Id3v2Size(bytes, size);
  Header header;
  while (at <= size && size - at >= 4 && ReadHeader(bytes + at, header)) {
    if (length.frames == 0) {
      length.sampleRate = header.sampleRate;
      length.channels = header.channels;
    } else if (header.sampleRate != length.sampleRate) {
      break;
    }
    ++length.frames;
    length.samples += header.samples;
    at += header.bytes;
  }
  if (length.sampleRate != 0)
    length.seconds = static_cast<double>(length.samples) / length.sampleRate;
  return length;
}

bool MeasureMp3File(const std::string& path, Mp3Length& length) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)),
                                   std::istreambuf_iterator<char>());
  if (file.bad()) return false;
  length = MeasureMp3(bytes.data(), bytes.size());
  return true;
}

double StreamLatencySeconds(uint32_t sampleRate, uint32_t channels) {
  if (sampleRate == 0 || channels == 0) return 0;
  const uint64_t bytesPerSecond = uint64_t{sampleRate} * channels * 2;
  return static_cast<double>(StreamHalfBytes(bytesPerSecond)) / static_cast<double>(bytesPerSecond);
}

double PlayedOnceEndSeconds(const Mp3Length& length) {
  if (length.sampleRate == 0 || length.channels == 0) return 0;
  const uint64_t bytesPerSecond = uint64_t{length.sampleRate} * length.channels * 2;
  const uint64_t pcmBytes = length.samples * length.channels * 2;
  // Halves holding PCM, the last perhaps in part, after the silent one.
  const uint64_t half = StreamHalfBytes(bytesPerSecond);
  const uint64_t halves = (pcmBytes + half - 1) / half + 1;
  return static_cast<double>(halves) * StreamLatencySeconds(length.sampleRate, length.channels);
}

}  // namespace ksound_play
