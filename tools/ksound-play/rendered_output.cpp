/*
 * Decides whether a rendered WAV is whole by comparing the sizes in its 44-byte header with the
 * length of the file.
 */
#include "rendered_output.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

#include "core/byte_order.h"
#include "file_checks.h"

namespace ksound_play {

bool IsCompleteWav(const std::string& path, uint32_t& rate, std::string& problem) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
  uint8_t header[44];
  if (!file || std::fread(header, 1, sizeof header, file.get()) != sizeof header) {
    problem = "no WAV header in it";
    return false;
  }
  const uint64_t size = ksound_tools::FileSize(path);
  if (std::memcmp(header, "RIFF", 4) != 0 || std::memcmp(header + 8, "WAVE", 4) != 0 ||
      std::memcmp(header + 36, "data", 4) != 0) {
    problem = "no WAV header in it";
    return false;
  }
  const uint64_t data = ksound::LittleEndian32(header + 40);
  // The sums are 64-bit, so sizes near 4 GiB cannot wrap. Odd data is followed by one pad byte:
  // 1001 data bytes need a file of 1046 bytes and a RIFF size of 1038.
  if (ksound::LittleEndian32(header + 4) + 8ull != size || data + 44 + (data & 1) != size) {
    problem = "its sizes do not match its " + std::to_string(size) + " bytes";
    return false;
  }
  rate = ksound::LittleEndian32(header + 24);
  return true;
}

}  // namespace ksound_play
