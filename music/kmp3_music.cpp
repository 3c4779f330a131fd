#include "music/kmp3_music.h"

#include <cstring>

#include "core/current.h"
#include "core/diagnostics.h"

// The worker decodes (ReadPcm, Rewind) inside KMusic's fills, which hold the
// source lock for the whole fill; the owner's Stop, which drops the input,
// takes the same lock (kmusic.cpp explains why that cannot deadlock).
// Everything else the worker reads, the stream and the file, is set before
// StartStream starts the worker and released by Close only after the worker
// has ended.

namespace ksound {
namespace {

// Whole 4608-byte blocks per half: one MPEG-1 frame of 16-bit stereo PCM.
constexpr DWORD kHalfBlockBytes = 4608;

}  // namespace

uint32_t KMp3Music::FileSource::Read(uint8_t* destination, uint32_t count) {
  return owner.ReadFile(destination, count);
}

bool KMp3Music::FileSource::Rewind() {
  if (owner.file == nullptr) return false;
  owner.SeekFile(0);
  return true;
}

KMp3Music::KMp3Music() : file(nullptr), source(*this), inputDropped(true), endReported(false) {
  path[0] = 0;
}

KMp3Music::~KMp3Music() { Close(); }

int KMp3Music::Open(const KSoundPathChar* newPath) {
  streamFailed = false;
  if (newPath == nullptr || newPath[0] == 0) return 0;
  // Close does nothing on a closed player, and on any other it ends the old
  // stream's worker before the new file is touched.
  Close();
  if (WorkerMayRun()) {
    // Its line was printed when Close gave up on the worker.
    streamFailed = true;
    return 0;
  }
  if (!OpenFile(newPath)) return 0;
  // The file stays open after a refusal, until the next Open or Close.
  const Mp3Refusal refusal = stream.Open(source);
  if (refusal == Mp3Refusal::kNoMemory) {
    LogText("[Sound]\tMP3Music alloc memory failed\n");
    return 0;
  }
  if (refusal != Mp3Refusal::kNone) {
    LogWithPath(RefusedAtHeader(refusal) ? "[Sound]\tMp3Music decode head fail %ls\n"
                                         : "[Sound]\tMp3Music decode init fail %ls\n",
                path);
    return 0;
  }
  const Mp3Format& played = stream.Reader().Format();
  const DWORD channels = static_cast<DWORD>(played.channels);
  const DWORD rate = static_cast<DWORD>(played.sampleRate);
  format.wFormatTag = WAVE_FORMAT_PCM;
  format.nChannels = static_cast<WORD>(channels);
  format.nSamplesPerSec = rate;
  format.wBitsPerSample = 16;
  format.nBlockAlign = static_cast<WORD>(2 * channels);
  format.nAvgBytesPerSec = 2 * channels * rate;
  format.cbSize = 0;
  inputDropped = false;
  endReported = false;
  return StartStream();
}

void KMp3Music::Close() {
  // KMusic's Close stops (through this class's Stop), ends the worker and
  // releases the stream; only then may the source go.
  KMusic::Close();
  // A worker that may still run may still decode from the stream and file.
  if (WorkerMayRun()) return;
  stream.Close();
  if (file != nullptr) {
    file->Release();
    file = nullptr;
  }
  path[0] = 0;
}

void KMp3Music::Stop() {
  SourceGuard guard(*this);
  KMusic::Stop();
  inputDropped = true;
}

void KMp3Music::Rewind() {
  // A file that could not be read on is not played again from its start.
  if (inputDropped || stream.Reader().End().reason == Mp3EndReason::kReadError) return;
  stream.Rewind();
  endReported = false;
}

void KMp3Music::ComputeBufferSize() {
  const DWORD blocks = (format.nAvgBytesPerSec + kHalfBlockBytes - 1) / kHalfBlockBytes;
  bufferSize = blocks * 2 * kHalfBlockBytes;
}

int KMp3Music::ReadPcm(void* destination, DWORD byteCount) {
  if (inputDropped || !stream.IsOpen()) return 0;
  const uint32_t produced = stream.ReadPcm(destination, byteCount);
  if (produced < byteCount) {
    if (stream.Reader().End().reason == Mp3EndReason::kReadError) EndSourceForGood();
    ReportEnd();
  }
  return produced > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<int>(produced);
}

void KMp3Music::ReportEnd() {
  if (endReported) return;
  endReported = true;
  const Mp3EndReason reason = stream.Reader().End().reason;
  if (reason == Mp3EndReason::kReadError)
    LogWithPath("[Sound]\tMp3Music read error in %ls, the track ends\n", path);
  else if (EndIsReported(reason))
    LogText(kBadSyncLine);
}

int KMp3Music::OpenFile(const KSoundPathChar* newPath) {
  path[0] = 0;
  HostFileSystem* fileSystem = CurrentHostFileSystem();
  if (fileSystem == nullptr || newPath == nullptr) return 0;
  // The path is kept whole for the messages or not at all: a path that does
  // not fit the field is refused before the file system sees it.
  if (JudgeMusicPath(newPath) != Mp3Refusal::kNone) return 0;
  size_t length = 0;
  while (newPath[length] != 0) ++length;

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
  // A count above the request cannot be true of the bytes written: the
  // game's file says so when a read fails.
  return read > byteCount ? Mp3Source::kReadFailed : read;
}

void KMp3Music::SeekFile(int32_t position) {
  if (file != nullptr) file->Seek(position, 0);
}

}  // namespace ksound
