// The 44-byte header of a plain PCM WAV file (format and data chunks only),
// as ksound-decode and ksound-asset fix write it.
#pragma once

#include <cstdint>

namespace ksound_tools {

constexpr int kPcmWavHeaderBytes = 44;

// The RIFF size counts the pad byte that follows an odd data chunk.
void PcmWavHeader(uint8_t* header, uint16_t channels, uint32_t sampleRate, uint16_t bits,
                  uint32_t dataBytes);

}  // namespace ksound_tools
