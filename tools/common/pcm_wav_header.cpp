/*
 * Lays out the header field by field at fixed offsets, so the caller's buffer must hold
 * kPcmWavHeaderBytes.
 */
#include "pcm_wav_header.h"

#include <algorithm>

namespace ksound_tools {
namespace {

// A chunk's four-letter tag, without the string's terminator.
void PutTag(uint8_t* p, const char (&tag)[5]) { std::copy(tag, tag + 4, p); }

// Lowest byte first: 0x1234 in two bytes becomes 34 12.
void PutLe(uint8_t* p, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) p[i] = static_cast<uint8_t>(value >> (8 * i));
}

}  // namespace

void PcmWavHeader(uint8_t* header, uint16_t channels, uint32_t sampleRate, uint16_t bits,
                  uint32_t dataBytes) {
  // Bits round up to whole bytes: 12-bit stereo gives 2 * 2 = 4.
  const uint32_t blockAlign = channels * ((bits + 7u) / 8u);
  PutTag(header, "RIFF");
  // 36 is the 44-byte header less the 8 bytes of the RIFF tag and size. Five data bytes give 36 +
  // 5 + 1 = 42.
  PutLe(header + 4, 36 + dataBytes + (dataBytes & 1), 4);
  PutTag(header + 8, "WAVE");
  PutTag(header + 12, "fmt ");
  PutLe(header + 16, 16, 4);
  PutLe(header + 20, 1, 2);  // PCM
  PutLe(header + 22, channels, 2);
  PutLe(header + 24, sampleRate, 4);
  PutLe(header + 28, sampleRate * blockAlign, 4);
  PutLe(header + 32, blockAlign, 2);
  PutLe(header + 34, bits, 2);
  PutTag(header + 36, "data");
  PutLe(header + 40, dataBytes, 4);
}

}  // namespace ksound_tools
