#include "effects/wav_file.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/byte_order.h"
#include "core/current.h"
#include "core/diagnostics.h"
#include "effects/ima_adpcm.h"

namespace ksound {

namespace {

// Largest piece of compressed IMA ADPCM read at once (at least one block).
constexpr uint32_t kBlockBufferBytes = 64 * 1024;

bool TagIs(const uint8_t* bytes, const char* tag) { return std::memcmp(bytes, tag, 4) == 0; }

// Given by ReadFully for a read that failed.
constexpr uint32_t kReadFailed = 0xFFFFFFFF;

// Reads on until byteCount bytes or the end of the file: a file object may
// give fewer than asked before its end. A count above the request cannot be
// true of the bytes written: the game's file says so when a read fails.
uint32_t ReadFully(HostFile* file, void* destination, uint32_t byteCount) {
  uint8_t* out = static_cast<uint8_t*>(destination);
  uint32_t total = 0;
  while (total < byteCount) {
    const uint32_t got = file->Read(out + total, byteCount - total);
    if (got > byteCount - total) return kReadFailed;
    if (got == 0) break;
    total += got;
  }
  return total;
}

bool ReadExactly(HostFile* file, void* destination, uint32_t byteCount) {
  return ReadFully(file, destination, byteCount) == byteCount;
}

}  // namespace

int WavFile::Open(const KSoundPathChar* path) { return Open(CurrentHostFileSystem(), path); }

int WavFile::Open(HostFileSystem* fileSystem, const KSoundPathChar* path) {
  // Closing unconditionally (not only when the data position marks an open
  // reader) also drops the file that a failed Open left behind.
  Close();
  refusal = ReadHeaders(fileSystem, path);
  if (refusal == WavRefusal::kMonoImaAdpcm)
    LogText("[Sound]\tWavFile: Unsuport one channel IMA-ADPCM file\n");
  if (refusal != WavRefusal::kNone) return 0;
  dataSize = facts.dataSize;
  dataPosition = file->Tell();
  return 1;
}

WavRefusal WavFile::ReadHeaders(HostFileSystem* fileSystem, const KSoundPathChar* path) {
  if (fileSystem == nullptr) return WavRefusal::kCannotOpen;
  file = fileSystem->OpenHostFile(path);
  if (file == nullptr) return WavRefusal::kCannotOpen;

  uint8_t header[20] = {};
  const uint32_t got = ReadFully(file, header, sizeof header);
  facts.headerBytes = got == kReadFailed ? 0 : got;
  std::memcpy(facts.firstChunk, header + 12, 4);
  if (facts.headerBytes < sizeof header) return WavRefusal::kEndsInRiffHeader;
  if (!TagIs(header, "RIFF") || !TagIs(header + 8, "WAVE")) return WavRefusal::kNotRiffWave;
  if (!TagIs(header + 12, "fmt ")) return WavRefusal::kFormatChunkNotFirst;
  facts.formatChunkBytes = LittleEndian32(header + 16);
  const WavRefusal size = FormatChunkRefusal(facts.formatChunkBytes);
  if (size != WavRefusal::kNone) return size;

  // Fields past the end of a short chunk stay 0. Decoded field by field so
  // that the record's layout in memory does not matter.
  uint8_t raw[kLargestFormatChunk] = {};
  if (!ReadExactly(file, raw, facts.formatChunkBytes)) return WavRefusal::kEndsInFormatChunk;
  format.wFormatTag = LittleEndian16(raw + 0);
  format.nChannels = LittleEndian16(raw + 2);
  format.nSamplesPerSec = LittleEndian32(raw + 4);
  format.nAvgBytesPerSec = LittleEndian32(raw + 8);
  format.nBlockAlign = LittleEndian16(raw + 12);
  format.wBitsPerSample = LittleEndian16(raw + 14);
  format.cbSize = LittleEndian16(raw + 16);
  facts.format = format;
  const WavRefusal encoding =
      EncodingRefusal(format.wFormatTag, format.nChannels, format.nBlockAlign);
  if (encoding != WavRefusal::kNone) return encoding;

  if (!ReadExactly(file, facts.chunkAfterFormat, 4)) return WavRefusal::kEndsBeforeDataChunk;
  if (!TagIs(reinterpret_cast<const uint8_t*>(facts.chunkAfterFormat), "data")) {
    file->Seek(kSkippedChunkBytes, 1);
    if (!ReadExactly(file, facts.chunkAfterSkip, 4)) return WavRefusal::kEndsBeforeDataChunk;
    if (!TagIs(reinterpret_cast<const uint8_t*>(facts.chunkAfterSkip), "data"))
      return WavRefusal::kNoDataChunk;
  }
  uint8_t size4[4];
  if (!ReadExactly(file, size4, sizeof size4)) return WavRefusal::kEndsBeforeDataChunk;
  facts.dataSize = LittleEndian32(size4);
  return WavRefusal::kNone;
}

WAVEFORMATEX WavFile::GetPcmFormat() const { return EffectBufferFormat(format); }

void WavFile::Read(void* destination, DWORD byteCount) {
  if (file == nullptr || destination == nullptr) return;
  if (!IsImaAdpcm()) {
    readFailed = ReadFully(file, destination, byteCount) == kReadFailed;
    return;
  }

  // Only whole blocks whose decoded frames fit are read. Open has refused the
  // block aligns the decoder cannot lay out.
  const uint32_t blockAlign = format.nBlockAlign;
  uint32_t blocksLeft = ImaAdpcmBlocksFitting(byteCount, blockAlign);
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
    if (got == kReadFailed) {
      readFailed = true;
      return;
    }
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
  facts = WavHeaderFacts();
  std::free(blockBuffer);
  blockBuffer = nullptr;
  readFailed = false;
}

}  // namespace ksound
