// Fields of RIFF files: little-endian numbers, read from bytes whatever the
// machine, and chunk tags.
#pragma once

#include <cstdint>
#include <string>

namespace ksound_tools {

inline uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

inline uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// The format tag of WAVE_FORMAT_EXTENSIBLE, whose subformat names the
// encoding.
constexpr uint16_t kExtensibleFormatTag = 0xFFFE;

// A chunk's four-byte tag for a message, with '?' for what is not printable.
inline std::string ChunkTagText(const uint8_t* tag) {
  std::string text;
  for (int i = 0; i < 4; ++i)
    text += (tag[i] >= 0x20 && tag[i] < 0x7F) ? static_cast<char>(tag[i]) : '?';
  return text;
}

}  // namespace ksound_tools
