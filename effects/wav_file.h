// Reads one sound-effect file through the host file system for the length of
// one load: checks the RIFF headers, keeps the wave format, finds the samples
// and delivers them as PCM (decoding stereo IMA ADPCM).
#pragma once

#include <cstdint>

#include "ksound/com.h"
#include "ksound/host_file.h"
#include "effects/wav_rules.h"
#include "platform/platform.h"

namespace ksound {

class WavFile {
 public:
  WavFile() = default;
  ~WavFile() { Close(); }
  WavFile(const WavFile&) = delete;
  WavFile& operator=(const WavFile&) = delete;

  // 1 when path is a WAV file this reader accepts, positioned at its first
  // sample byte; else 0 (printing only for one-channel IMA ADPCM), with the
  // rule it breaks in refusal. Through the current context's file system,
  // or the one given.
  int Open(const KSoundPathChar* path);
  int Open(HostFileSystem* fileSystem, const KSoundPathChar* path);
  // The format the sound buffer must have: the file's own for PCM, 16-bit
  // stereo at the file's rate for IMA ADPCM.
  WAVEFORMATEX GetPcmFormat() const;
  // Fills destination with byteCount bytes of PCM from the first sample on.
  // Whatever the file does not supply is left untouched; a read of the file
  // that failed sets readFailed.
  void Read(void* destination, DWORD byteCount);
  void Close();

  bool IsImaAdpcm() const { return format.wFormatTag == WAVE_FORMAT_IMA_ADPCM; }

  HostFile* file = nullptr;
  WAVEFORMATEX format = {};
  // PCM: bytes of samples. IMA ADPCM: bytes of the decoded 16-bit stereo PCM.
  uint32_t dataSize = 0;
  // File position of the first sample byte; non-zero while open.
  uint32_t dataPosition = 0;
  // Compressed IMA ADPCM on its way to the decoder: up to 64 KB of whole
  // blocks at a time, allocated by Read, freed by Close.
  uint8_t* blockBuffer = nullptr;
  bool readFailed = false;
  // Of the last Open: why it failed (kNone when it did not), and what it
  // read of the headers up to there.
  WavRefusal refusal = WavRefusal::kNone;
  WavHeaderFacts facts;

 private:
  WavRefusal ReadHeaders(HostFileSystem* fileSystem, const KSoundPathChar* path);
};

}  // namespace ksound
