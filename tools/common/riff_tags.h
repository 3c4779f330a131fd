// Tags of RIFF WAVE files, for the tools' messages and checks.
#pragma once

#include <cstdint>
#include <string>

namespace ksound_tools {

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
