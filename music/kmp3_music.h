// The MP3 source of the streaming player: keeps a 60000-byte window of the
// file, decodes frame after frame with its own KL3AudioDecoder straight into
// the stream buffer.
#pragma once

#include <cstdint>

#include "music/kmusic.h"

struct HostFile;

namespace ksound {

class KL3AudioDecoder;

class KMp3Music : public KMusic {
 public:
  KMp3Music();
  ~KMp3Music() override;
  int Open(const KSoundPathChar* path) override;
  void Close() override;
  void Stop() override;
  void Rewind() override;
  void ComputeBufferSize() override;
  int ReadPcm(void* destination, DWORD byteCount) override;
  // Appended slots, in order.
  virtual int OpenDecoder();
  virtual int RefillInput();
  virtual int DecodePcm(void* destination, DWORD capacity);
  virtual int OpenFile(const KSoundPathChar* path);
  virtual DWORD ReadFile(void* destination, DWORD byteCount);
  virtual void SeekFile(int32_t position);

  static constexpr int kInputBytes = 60000;
  static constexpr int kRefillBelow = 2500;
  static constexpr int kPathUnits = 260;

 protected:
  uint8_t* inputBuffer;
  uint8_t* readPosition;
  int32_t bytesAvailable;
  int32_t minimumFrameBytes;
  HostFile* file;
  KSoundPathChar path[kPathUnits];
  KL3AudioDecoder* decoder;

 private:
  void FreeInput();

  // PCM bytes of one decoded frame, from the decoder's output format: a frame
  // is decoded only where it fits the destination.
  int32_t framePcmBytes;
};

}  // namespace ksound
