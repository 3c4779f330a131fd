// The file ksound-asset fix writes: built under a temporary name and put in
// place only when whole and checked, so that a failed or interrupted fix
// leaves no half-written asset behind. A file beside OUT, renamed onto it;
// for "-", one in the scratch folder, which the caller copies to standard
// output whole before the object goes.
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

  // The temporary file is created by the first write, so that a fix
  // refused before it writes leaves nothing on the disk.
  bool Write(const void* bytes, size_t count);
  bool Write32(uint32_t value);
  bool Write16(uint16_t value);
  // Copies count bytes of from, starting at offset; false on a short read,
  // a failed write or a stop signal.
  bool CopyFrom(std::FILE* from, uint64_t offset, uint64_t count);
  // Why the temporary file could not be created or written ("" when it
  // could).
  const std::string& Problem() const { return problem; }
  // Flushes and closes the temporary file, for a check before Commit;
  // false with the reason when that fails.
  bool Close(std::string& reason);
  // Puts the closed file in place (for "-", leaves it to be copied); false
  // with the reason when it fails.
  bool Commit(std::string& reason);
  // The temporary file ("" before the first write).
  const std::string& TemporaryPath() const { return temporary; }

 private:
  bool Open();

  std::string path;
  std::string temporary;
  std::string problem;
  std::FILE* file = nullptr;
  bool failed = false;
  bool committed = false;
};

// A canonical WAV header of 16-byte PCM format chunk and data chunk.
bool WritePcmWavHeader(OutputFile& out, uint16_t channels, uint32_t sampleRate, uint16_t bits,
                       uint32_t dataBytes);

}  // namespace ksound_asset
