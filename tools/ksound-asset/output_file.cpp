/*
 * Builds a file under a temporary name and renames it into place at the end. Each write goes
 * through Write, which has Open create the temporary file on first use; once an open or write has
 * failed, the failed flag makes later writes and Commit refuse. Callers write, may Close to check
 * the result, then Commit. Nothing may be written after Close, since Open would then begin a new
 * temporary file.
 */
#include "output_file.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "pcm_wav_header.h"
#include "scratch_file.h"
#include "stop_signal.h"

namespace ksound_asset {

OutputFile::OutputFile(std::string finalPath) : path(std::move(finalPath)) {}

OutputFile::~OutputFile() {
  if (file != nullptr) std::fclose(file);
  if (!committed && !temporary.empty()) std::remove(temporary.c_str());
}

bool OutputFile::Open() {
  if (file != nullptr) return true;
  if (failed) return false;
  if (path == "-") {
    file = ksound_tools::MakeScratchFile("ksound-asset", temporary, problem);
  } else {
    temporary = path + ".part-" + std::to_string(getpid());
    file = std::fopen(temporary.c_str(), "wb");
    if (file == nullptr) {
      problem = std::strerror(errno);
      // Forgetting the name keeps the destructor from removing a file this object never created.
      temporary.clear();
    }
  }
  failed = file == nullptr;
  return file != nullptr;
}

bool OutputFile::Write(const void* bytes, size_t count) {
  if (!Open() || failed) return false;
  if (count > 0 && std::fwrite(bytes, 1, count, file) != count) {
    failed = true;
    problem = "writing failed";
  }
  return !failed;
}

// Puts the lowest byte first whatever the machine's own order: 0x12345678 is written as 78 56 34
// 12.
bool OutputFile::Write32(uint32_t value) {
  const uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                            static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
  return Write(bytes, 4);
}

bool OutputFile::Write16(uint16_t value) {
  const uint8_t bytes[2] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
  return Write(bytes, 2);
}

// A bad seek, a short read or a stop returns false without setting failed, so Commit would still
// accept the file: the caller must heed this result.
bool OutputFile::CopyFrom(std::FILE* from, uint64_t offset, uint64_t count) {
  if (!Open()) return false;
  if (std::fseek(from, static_cast<long>(offset), SEEK_SET) != 0) return false;
  uint8_t buffer[64 * 1024];
  while (count > 0) {
    if (ksound_tools::StopRequested()) return false;
    const size_t want = count < sizeof buffer ? static_cast<size_t>(count) : sizeof buffer;
    const size_t got = std::fread(buffer, 1, want, from);
    if (got != want || !Write(buffer, got)) return false;
    count -= got;
  }
  return true;
}

bool OutputFile::Close(std::string& reason) {
  if (!Open()) {
    reason = problem;
    return false;
  }
  const bool flushed = std::fflush(file) == 0;
  const bool closed = std::fclose(file) == 0;
  // Cleared even on failure, since fclose ends the stream either way and the destructor must not
  // close it twice.
  file = nullptr;
  if (failed || !flushed || !closed) {
    reason = "writing failed";
    failed = true;
    return false;
  }
  return true;
}

bool OutputFile::Commit(std::string& reason) {
  if (file != nullptr && !Close(reason)) return false;
  if (temporary.empty() || failed) {
    reason = "writing failed";
    return false;
  }
  // Standard output's copy is made from the temporary file by the caller.
  if (path == "-") return true;
  if (std::rename(temporary.c_str(), path.c_str()) != 0) {
    reason = std::strerror(errno);
    return false;
  }
  // Set only after the rename; for "-" or a failed rename it stays false, and the destructor
  // removes the temporary file.
  committed = true;
  return true;
}

bool WritePcmWavHeader(OutputFile& out, uint16_t channels, uint32_t sampleRate, uint16_t bits,
                       uint32_t dataBytes) {
  uint8_t header[ksound_tools::kPcmWavHeaderBytes];
  ksound_tools::PcmWavHeader(header, channels, sampleRate, bits, dataBytes);
  return out.Write(header, sizeof header);
}

}  // namespace ksound_asset
