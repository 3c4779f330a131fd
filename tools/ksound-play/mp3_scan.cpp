#include "mp3_scan.h"

#include <fstream>
#include <iterator>
#include <vector>

#include "mp3/frame_header.h"
#include "mp3/static_tables.h"

namespace ksound_play {
namespace {

uint64_t StreamHalfBytes(uint64_t bytesPerSecond) { return (bytesPerSecond + 4607) / 4608 * 4608; }

struct Header {
  uint32_t bytes;
  uint32_t samples;
  uint32_t sampleRate;
  uint32_t channels;
};

// Decodes the four header bytes at p as the player does; false for anything
// but a Layer III header with a known bit rate and sample rate (ParseHeader
// gives no positive length for the others). The reserved version, MPEG 2.5's
// sync with the MPEG-1 bit, names no real stream and is refused too.
bool ReadHeader(const uint8_t* p, Header& header) {
  FrameHeader fields;
  const int32_t length = fields.ParseHeader(p);
  const bool mpeg25 = fields.syncWord == 0xFFE;
  if (length <= 0 || fields.layerCode != 1 || (mpeg25 && fields.versionBit == 1)) return false;
  const bool mpeg1 = fields.versionBit == 1;
  header.samples = mpeg1 ? 1152 : 576;
  header.bytes = static_cast<uint32_t>(length + fields.paddingBit);
  header.sampleRate =
      static_cast<uint32_t>(sampleRateTableHz[fields.versionBit][fields.sampleRateIndex] / (mpeg25 ? 2 : 1));
  header.channels = fields.mode == 3 ? 1 : 2;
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
