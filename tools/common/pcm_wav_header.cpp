/*
 * Fills in the fixed header field by field, each number stored least significant byte first
 * through one helper, so the bytes do not depend on the machine.
 */
#include "pcm_wav_header.h"

#include <cstring>

namespace ksound_tools {
namespace {

void PutLe(uint8_t* p, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) p[i] = static_cast<uint8_t>(value >> (8 * i));
}

}  // namespace

void PcmWavHeader(uint8_t* header, uint16_t channels, uint32_t sampleRate, uint16_t bits,
                  uint32_t dataBytes) {
  const uint32_t blockAlign = channels * ((bits + 7u) / 8u);
  std::memcpy(header, "RIFF", 4);
  // The size leaves out its own 8 leading bytes: 5 data bytes give 36 + 5 + 1 = 42.
  PutLe(header + 4, 36 + dataBytes + (dataBytes & 1), 4);
  std::memcpy(header + 8, "WAVEfmt ", 8);
  PutLe(header + 16, 16, 4);
  PutLe(header + 20, 1, 2);  // PCM
  PutLe(header + 22, channels, 2);
  PutLe(header + 24, sampleRate, 4);
  PutLe(header + 28, sampleRate * blockAlign, 4);
  PutLe(header + 32, blockAlign, 2);
  PutLe(header + 34, bits, 2);
  std::memcpy(header + 36, "data", 4);
  PutLe(header + 40, dataBytes, 4);
}

}  // namespace ksound_tools
