#include "mp3_scan.h"

#include <cstdio>
#include <memory>

#include "mp3/frame_header.h"
#include "mp3/static_tables.h"
#include "stop_signal.h"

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
  ksound::FrameHeader fields;
  const int32_t length = fields.ParseHeader(p);
  const bool mpeg25 = fields.syncWord == 0xFFE;
  if (length <= 0 || fields.layerCode != 1 || (mpeg25 && fields.versionBit == 1)) return false;
  const bool mpeg1 = fields.versionBit == 1;
  header.samples = mpeg1 ? 1152 : 576;
  header.bytes = static_cast<uint32_t>(length + fields.paddingBit);
  header.sampleRate = static_cast<uint32_t>(
      ksound::sampleRateTableHz[fields.versionBit][fields.sampleRateIndex] / (mpeg25 ? 2 : 1));
  header.channels = fields.mode == 3 ? 1 : 2;
  return true;
}

// Adds the frame whose header is at p; false when it is no frame of the
// stream, which ends the walk.
bool AddFrame(const uint8_t* p, Mp3Length& length, uint32_t& frameBytes) {
  Header header;
  if (!ReadHeader(p, header)) return false;
  if (length.frames == 0) {
    length.sampleRate = header.sampleRate;
    length.channels = header.channels;
  } else if (header.sampleRate != length.sampleRate) {
    return false;
  }
  ++length.frames;
  length.samples += header.samples;
  frameBytes = header.bytes;
  return true;
}

void Finish(Mp3Length& length) {
  if (length.sampleRate != 0)
    length.seconds = static_cast<double>(length.samples) / length.sampleRate;
}

}  // namespace

Mp3Length MeasureMp3(const uint8_t* bytes, size_t size) {
  Mp3Length length;
  size_t at = 0;
  uint32_t frameBytes = 0;
  while (size - at >= 4 && AddFrame(bytes + at, length, frameBytes)) {
    if (frameBytes >= size - at) break;
    at += frameBytes;
  }
  Finish(length);
  return length;
}

bool MeasureMp3File(const std::string& path, Mp3Length& length) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
  if (!file) return false;
  length = Mp3Length();
  // Only the four header bytes of each frame are read, a seek apart.
  uint64_t at = 0;
  uint8_t header[4];
  uint32_t frameBytes = 0;
  while (!ksound_tools::StopRequested()) {
    if (std::fseek(file.get(), static_cast<long>(at), SEEK_SET) != 0 ||
        std::fread(header, 1, 4, file.get()) != 4 || !AddFrame(header, length, frameBytes))
      break;
    at += frameBytes;
  }
  if (std::ferror(file.get()) && !ksound_tools::StopRequested()) return false;
  Finish(length);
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
