#include "effects/wav_file.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/current.h"
#include "core/diagnostics.h"
#include "effects/ima_adpcm.h"

namespace ksound {

namespace {

constexpr uint32_t kLargestFormatChunk = sizeof(WAVEFORMATEX);
// Tag and size of the one chunk that may stand between "fmt " and "data", and
// its 4-byte content (the fact chunk's sample count).
constexpr int32_t kSkippedChunkBytes = 8;
// Largest piece of compressed IMA ADPCM read at once (at least one block).
constexpr uint32_t kBlockBufferBytes = 64 * 1024;

bool TagIs(const uint8_t* bytes, const char* tag) { return std::memcmp(bytes, tag, 4) == 0; }

uint32_t LittleEndian32(const uint8_t* bytes) {
  return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
         static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

uint16_t LittleEndian16(const uint8_t* bytes) {
  return static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
}

// The host may report more than it was asked for; never trust a count past
// the destination.
uint32_t ReadFully(HostFile* file, void* destination, uint32_t byteCount) {
  const uint32_t got = file->Read(destination, byteCount);
  return got > byteCount ? byteCount : got;
}

bool ReadExactly(HostFile* file, void* destination, uint32_t byteCount) {
  return ReadFully(file, destination, byteCount) == byteCount;
}

}  // namespace

int WavFile::Open(const KSoundPathChar* path) {
  // Closing unconditionally (not only when the data position marks an open
  // reader) also drops the file that a failed Open left behind.
  Close();

  HostFileSystem* fileSystem = CurrentHostFileSystem();
  if (fileSystem == nullptr) return 0;
  file = fileSystem->OpenHostFile(path);
  if (file == nullptr) return 0;

  uint8_t header[20];
  if (!ReadExactly(file, header, sizeof header)) return 0;
  if (!TagIs(header, "RIFF") || !TagIs(header + 8, "WAVE") || !TagIs(header + 12, "fmt ")) return 0;
  const uint32_t formatBytes = LittleEndian32(header + 16);
  if (formatBytes > kLargestFormatChunk) return 0;

  // Fields past the end of a short chunk stay 0. Decoded field by field so
  // that the record's layout in memory does not matter.
  uint8_t raw[kLargestFormatChunk] = {};
  if (!ReadExactly(file, raw, formatBytes)) return 0;
  format.wFormatTag = LittleEndian16(raw + 0);
  format.nChannels = LittleEndian16(raw + 2);
  format.nSamplesPerSec = LittleEndian32(raw + 4);
  format.nAvgBytesPerSec = LittleEndian32(raw + 8);
  format.nBlockAlign = LittleEndian16(raw + 12);
  format.wBitsPerSample = LittleEndian16(raw + 14);
  format.cbSize = LittleEndian16(raw + 16);

  if (format.wFormatTag == WAVE_FORMAT_IMA_ADPCM) {
    if (format.nChannels == 1) {
      LogText("[Sound]\tWavFile: Unsuport one channel IMA-ADPCM file\n");
      return 0;
    }
    // Block aligns below 8, or whose data part is not whole 8-byte group
    // pairs, have no stereo block layout: refused here like any other bad
    // header, silently, so the load fails with the caller's open-failure line.
    if (!IsDecodableImaAdpcmBlockAlign(format.nBlockAlign)) return 0;
  } else if (format.wFormatTag != WAVE_FORMAT_PCM) {
    return 0;
  }

  uint8_t tag[4];
  if (!ReadExactly(file, tag, sizeof tag)) return 0;
  if (!TagIs(tag, "data")) {
    file->Seek(kSkippedChunkBytes, 1);
    if (!ReadExactly(file, tag, sizeof tag) || !TagIs(tag, "data")) return 0;
  }
  uint8_t size[4];
  if (!ReadExactly(file, size, sizeof size)) return 0;
  dataSize = LittleEndian32(size);
  dataPosition = file->Tell();
  return 1;
}

WAVEFORMATEX WavFile::GetPcmFormat() const {
  if (!IsImaAdpcm()) return format;
  WAVEFORMATEX pcm = {};
  pcm.wFormatTag = WAVE_FORMAT_PCM;
  pcm.nChannels = 2;
  pcm.nSamplesPerSec = format.nSamplesPerSec;
  pcm.nAvgBytesPerSec = format.nSamplesPerSec * 4;
  pcm.nBlockAlign = 4;
  pcm.wBitsPerSample = 16;
  pcm.cbSize = 0;
  return pcm;
}

void WavFile::Read(void* destination, DWORD byteCount) {
  if (file == nullptr || destination == nullptr) return;
  if (!IsImaAdpcm()) {
    ReadFully(file, destination, byteCount);
    return;
  }

  // Only whole blocks whose decoded frames fit are read. Open has refused the
  // block aligns the decoder cannot lay out, so B - 7 is at least 1.
  const uint32_t blockAlign = format.nBlockAlign;
  uint32_t blocksLeft = byteCount / (4u * (blockAlign - 7));
  if (blocksLeft == 0) return;

  // The compressed bytes pass through a buffer of a few dozen blocks rather
  // than one as large as the stream: a file whose header claims hundreds of
  // megabytes it does not hold then costs no more memory than a small one.
  const uint32_t blocksPerPiece = std::max<uint32_t>(1, kBlockBufferBytes / blockAlign);
  const uint32_t pieceBlocks = std::min(blocksLeft, blocksPerPiece);
  std::free(blockBuffer);
  blockBuffer = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(pieceBlocks) * blockAlign));
  if (blockBuffer == nullptr) return;

  uint8_t* out = static_cast<uint8_t*>(destination);
  while (blocksLeft > 0) {
    const uint32_t blocks = std::min(blocksLeft, pieceBlocks);
    const uint32_t wanted = blocks * blockAlign;
    const uint32_t got = ReadFully(file, blockBuffer, wanted);
    // A partial block at the end of the file is left undecoded.
    out += DecodeImaAdpcm(blockBuffer, got, out, blockAlign);
    if (got < wanted) return;
    blocksLeft -= blocks;
  }
}

void WavFile::Close() {
  if (file != nullptr) {
    file->Release();
    file = nullptr;
  }
  dataSize = 0;
  dataPosition = 0;
  std::free(blockBuffer);
  blockBuffer = nullptr;
}

}  // namespace ksound
