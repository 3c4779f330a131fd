#include "platform/portable/outputs/wav_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace ksound_portable {
namespace {

// The RIFF size field must hold the data and the rest of the header.
constexpr uint32_t kMaxDataBytes = 0xFFFFFFFFu - 44;

void PutLittleEndian(uint8_t* at, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

bool WriteAll(int file, const uint8_t* bytes, size_t count, off_t at) {
  while (count > 0) {
    const ssize_t written = pwrite(file, bytes, count, at);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes += written;
    count -= static_cast<size_t>(written);
    at += written;
  }
  return true;
}

}  // namespace

bool WavWriter::Open(const std::string& path, uint32_t rate, std::string& reason) {
  const WAVEFORMATEX format = MixFormat(rate);
  Close();
  file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (file < 0) {
    reason = path + ": " + std::strerror(errno);
    return false;
  }
  std::memcpy(header, "RIFF", 4);
  std::memcpy(header + 8, "WAVEfmt ", 8);
  PutLittleEndian(header + 16, 16, 4);
  PutLittleEndian(header + 20, WAVE_FORMAT_PCM, 2);
  PutLittleEndian(header + 22, format.nChannels, 2);
  PutLittleEndian(header + 24, format.nSamplesPerSec, 4);
  PutLittleEndian(header + 28, format.nAvgBytesPerSec, 4);
  PutLittleEndian(header + 32, format.nBlockAlign, 2);
  PutLittleEndian(header + 34, format.wBitsPerSample, 2);
  std::memcpy(header + 36, "data", 4);
  dataBytes = 0;
  if (!WriteHeader()) {
    reason = path + ": " + std::strerror(errno);
    close(file);
    file = -1;
    return false;
  }
  return true;
}

bool WavWriter::WriteHeader() {
  PutLittleEndian(header + 4, kHeaderBytes - 8 + dataBytes, 4);
  PutLittleEndian(header + 40, dataBytes, 4);
  // One write for both sizes, so that a reader never finds them disagreeing.
  return WriteAll(file, header, kHeaderBytes, 0);
}

void WavWriter::Append(const int16_t* frames, uint32_t count) {
  if (file < 0) return;
  if (count > (kMaxDataBytes - dataBytes) / kMixFrameBytes) return;  // the file is full
  // The samples go out before the sizes that include them (as they lie in
  // memory: the hosts of the portable build are little-endian, as WAV is).
  const uint32_t bytes = count * kMixFrameBytes;
  if (!WriteAll(file, reinterpret_cast<const uint8_t*>(frames), bytes,
                kHeaderBytes + static_cast<off_t>(dataBytes)))
    return;
  dataBytes += bytes;
  WriteHeader();
}

void WavWriter::Close() {
  if (file < 0) return;
  WriteHeader();
  close(file);
  file = -1;
}

}  // namespace ksound_portable
