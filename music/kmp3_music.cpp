#include "music/kmp3_music.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "core/current.h"
#include "core/diagnostics.h"
#include "mp3/frame_header.h"
#include "mp3/kl3_audio_decoder.h"

namespace ksound {

// The worker decodes (ReadPcm, Rewind) inside KMusic's FillHalf, which holds
// the source lock for the whole refill; the owner's Stop, which drops the
// input state that the decoding loop reads, takes the same lock (kmusic.cpp
// explains why that cannot deadlock). Everything else the worker reads, the
// input window, the file and the decoder, is set before StartStream starts the
// worker and released by Close only after the worker has ended.

namespace {

// Whole 4608-byte blocks per half: one MPEG-1 frame of 16-bit stereo PCM,
// which the PCM of every frame size the decoder delivers divides.
constexpr DWORD kHalfBlockBytes = 4608;

}  // namespace

KMp3Music::KMp3Music()
    : inputBuffer(nullptr),
      readPosition(nullptr),
      bytesAvailable(0),
      minimumFrameBytes(0),
      file(nullptr),
      decoder(nullptr),
      framePcmBytes(0) {
  decoder = new (std::nothrow) KL3AudioDecoder();
  path[0] = 0;
}

KMp3Music::~KMp3Music() {
  Close();
  delete decoder;
  decoder = nullptr;
}

int KMp3Music::Open(const KSoundPathChar* newPath) {
  if (newPath == nullptr || newPath[0] == 0) return 0;
  // Close does nothing on a closed player, and on any other it ends the old
  // stream's worker before the new file is touched.
  Close();
  if (WorkerMayRun()) return 0;
  if (!OpenFile(newPath)) return 0;
  if (!OpenDecoder()) return 0;
  return StartStream();
}

void KMp3Music::Close() {
  // KMusic's Close stops (through this class's Stop), ends the worker and
  // releases the stream; only then may the source go.
  KMusic::Close();
  // A worker that may still run may still decode from the input and the file.
  if (WorkerMayRun()) return;
  FreeInput();
  if (file != nullptr) {
    file->Release();
    file = nullptr;
  }
  path[0] = 0;
}

void KMp3Music::Stop() {
  SourceGuard guard(*this);
  KMusic::Stop();
  bytesAvailable = 0;
  minimumFrameBytes = 0;
}

void KMp3Music::Rewind() {
  SourceGuard guard(*this);
  ForgetSourceEnd();
  SeekFile(0);
  bytesAvailable = 0;
}

void KMp3Music::ComputeBufferSize() {
  const DWORD blocks = (format.nAvgBytesPerSec + kHalfBlockBytes - 1) / kHalfBlockBytes;
  bufferSize = blocks * 2 * kHalfBlockBytes;
}

int KMp3Music::ReadPcm(void* destination, DWORD byteCount) {
  return DecodePcm(destination, byteCount);
}

int KMp3Music::OpenDecoder() {
  FreeInput();
  inputBuffer = static_cast<uint8_t*>(std::malloc(kInputBytes));
  if (inputBuffer == nullptr) {
    LogText("[Sound]\tMP3Music alloc memory failed\n");
    return 0;
  }
  // A frame cut short by the end of the file is read up to its claimed
  // length: past the valid input the window holds earlier input or these
  // zeros, never memory that was not written.
  std::memset(inputBuffer, 0, kInputBytes);
  readPosition = inputBuffer;
  bytesAvailable = 0;
  SeekFile(0);
  RefillInput();

  FrameHeader header;
  std::memset(&header, 0, sizeof header);
  minimumFrameBytes = decoder != nullptr ? header.ParseHeader(inputBuffer) : 0;
  if (minimumFrameBytes == 0) {
    LogWithPath("[Sound]\tMp3Music decode head fail %ls\n", path);
    FreeInput();
    return 0;
  }
  if (decoder == nullptr || decoder->Setup(header, minimumFrameBytes) == 0) {
    LogWithPath("[Sound]\tMp3Music decode init fail %ls\n", path);
    FreeInput();
    return 0;
  }

  OutputFormat output;
  std::memset(&output, 0, sizeof output);
  decoder->GetOutputFormat(output);
  const int64_t channels = output.channels;
  const int64_t bits = output.bitsPerSample;
  const int64_t rate = output.sampleRate;
  format.wFormatTag = WAVE_FORMAT_PCM;
  format.nChannels = static_cast<WORD>(channels);
  format.nSamplesPerSec = static_cast<DWORD>(rate);
  format.wBitsPerSample = static_cast<WORD>(bits);
  format.nBlockAlign = static_cast<WORD>((bits * channels + 7) / 8);
  format.nAvgBytesPerSec = static_cast<DWORD>((bits * rate * channels + 7) / 8);
  format.cbSize = 0;
  framePcmBytes = static_cast<int32_t>(output.frameSamples * bits / 8);
  return 1;
}

int KMp3Music::RefillInput() {
  if (bytesAvailable < 0) bytesAvailable = 0;
  if (bytesAvailable >= kRefillBelow) return 1;
  if (inputBuffer == nullptr) {
    bytesAvailable = 0;
    return 1;
  }
  if (bytesAvailable > 0 && readPosition != inputBuffer)
    std::memmove(inputBuffer, readPosition, static_cast<size_t>(bytesAvailable));
  const DWORD room = static_cast<DWORD>(kInputBytes - bytesAvailable);
  bytesAvailable += static_cast<int32_t>(ReadFile(inputBuffer + bytesAvailable, room));
  readPosition = inputBuffer;
  return 1;
}

int KMp3Music::DecodePcm(void* destination, DWORD capacity) {
  RefillInput();
  // Stopped or closed (minimum frame bytes 0): there is no frame to find.
  if (decoder == nullptr || inputBuffer == nullptr || destination == nullptr ||
      minimumFrameBytes < 1 || framePcmBytes < 1)
    return 0;

  const int64_t room = capacity;
  int64_t total = 0;
  uint8_t* output = static_cast<uint8_t*>(destination);
  while (bytesAvailable >= minimumFrameBytes) {
    if (room - total < framePcmBytes) break;
    DecodeResult result;
    result.consumed = 0;
    result.produced = 0;
    decoder->DecodeFrame(result, readPosition, output);
    if (result.consumed < 1) {
      LogText("Mp3Music bad sync in mp3 file");
      break;
    }
    // A last frame may claim more bytes than the file still had: the read
    // position stops at the end of the valid input, and RefillInput treats the
    // negative count as none left.
    readPosition += result.consumed < bytesAvailable ? result.consumed : bytesAvailable;
    bytesAvailable -= result.consumed;
    int64_t produced = result.produced < 0 ? 0 : result.produced;
    if (produced > room - total) produced = room - total;
    total += produced;
    output += produced;
    if (total >= room) break;
    RefillInput();
  }
  return total > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(total);
}

int KMp3Music::OpenFile(const KSoundPathChar* newPath) {
  path[0] = 0;
  HostFileSystem* fileSystem = CurrentHostFileSystem();
  if (fileSystem == nullptr || newPath == nullptr) return 0;
  // The path is kept whole for the messages or not at all: a path that does
  // not fit the field is refused before the file system sees it.
  size_t length = 0;
  while (length < kPathUnits && newPath[length] != 0) ++length;
  if (length >= kPathUnits) return 0;

  HostFile* opened = fileSystem->OpenHostFile(newPath);
  if (opened == nullptr) return 0;
  if (file != nullptr) file->Release();
  file = opened;
  std::memcpy(path, newPath, (length + 1) * sizeof(KSoundPathChar));
  return 1;
}

DWORD KMp3Music::ReadFile(void* destination, DWORD byteCount) {
  if (file == nullptr) return 0;
  const uint32_t read = file->Read(destination, byteCount);
  // A count above the request cannot be true of the bytes written; it would
  // carry the input window past its end.
  return read > byteCount ? byteCount : read;
}

void KMp3Music::SeekFile(int32_t position) {
  if (file != nullptr) file->Seek(position, 0);
}

void KMp3Music::FreeInput() {
  std::free(inputBuffer);
  inputBuffer = nullptr;
  readPosition = nullptr;
  bytesAvailable = 0;
  minimumFrameBytes = 0;
}

}  // namespace ksound
