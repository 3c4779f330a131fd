// The file ksound-asset fix writes: built under a temporary name beside it
// and renamed into place only when whole, so that a failed or interrupted
// fix leaves no half-written asset behind.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace ksound_asset {

class OutputFile {
 public:
  explicit OutputFile(std::string finalPath);
  // Removes the temporary file unless Commit succeeded.
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // False with the reason when the temporary file cannot be created.
  bool Open(std::string& reason);
  bool Write(const void* bytes, size_t count);
  bool Write32(uint32_t value);
  bool Write16(uint16_t value);
  // Copies count bytes of from, starting at offset; false on a short read,
  // a failed write or a stop signal.
  bool CopyFrom(std::FILE* from, uint64_t offset, uint64_t count);
  // Closes and renames into place; false with the reason when it fails.
  bool Commit(std::string& reason);
  // The temporary file, for a check before Commit.
  const std::string& TemporaryPath() const { return temporary; }

 private:
  std::string path;
  std::string temporary;
  std::FILE* file = nullptr;
  bool failed = false;
  bool committed = false;
};

// A canonical WAV header of 16-byte PCM format chunk and data chunk.
bool WritePcmWavHeader(OutputFile& out, uint16_t channels, uint32_t sampleRate, uint16_t bits,
                       uint32_t dataBytes);

}  // namespace ksound_asset
