// The MP3 source of the streaming player: the file, opened through the
// game's file system, played as an Mp3Stream (the player's input window and
// decoding, shared with the tools) straight into the stream buffer.
#pragma once

#include <cstdint>

#include "music/kmusic.h"
#include "music/mp3_stream.h"

struct HostFile;

namespace ksound {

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
  virtual int OpenFile(const KSoundPathChar* path);
  virtual DWORD ReadFile(void* destination, DWORD byteCount);
  virtual void SeekFile(int32_t position);

  static constexpr size_t kPathUnits = kMusicPathUnits;

 protected:
  HostFile* file;
  KSoundPathChar path[kPathUnits];
  Mp3Stream stream;

 private:
  // The open file as the stream reads it: through ReadFile and SeekFile.
  class FileSource : public Mp3Source {
   public:
    explicit FileSource(KMp3Music& music) : owner(music) {}
    uint32_t Read(uint8_t* destination, uint32_t count) override;
    bool Rewind() override;

   private:
    KMp3Music& owner;
  };

  // Prints what the stream's end says the game should hear of it, once.
  void ReportEnd();

  FileSource source;
  // A stopped stream decodes nothing until the next Open.
  bool inputDropped;
  bool endReported;
};

}  // namespace ksound
