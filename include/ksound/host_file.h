// The game's file system, through which the library reads every file.
// The game implements both interfaces; the library only calls them.
//
// Threads: OpenHostFile, ResolveHostFile and the reading of effect files
// come on the game's thread (inside ISound calls). A music file is opened
// and its first 60000 bytes read on the game's thread (in PlayMusic, or in
// the FrameUpdate that starts a controller's track); from then on it is read
// and sought on its stream's worker thread, never by two threads at once,
// and released inside the call that closes its stream (the next PlayMusic, a
// second Init, the last Release of ISound, IMusicControl::Reset or the
// FrameUpdate that opens the controller's next track), on the thread that
// makes it. Two streams (PlayMusic's and the music controller's) may read
// their own files at the same time, so files must not share unlocked state.
#pragma once

#include <cstdint>

#include "ksound/com.h"

// One open file. The library receives it from OpenHostFile with one reference
// that it owns, and calls Release exactly once when it is done with it.
struct HostFile : public IUnknown {
  // Slot 3: never called by the library; implement it as the game likes.
  virtual void KSOUND_STDCALL NotCalledByLibrary() = 0;
  // Slot 4: copies up to byteCount bytes to destination and returns how many
  // were copied: 0 at the end of the file. Fewer than asked is not taken for
  // the end (the library reads on). A read that fails returns 0xFFFFFFFF, or
  // any count above byteCount, and the library takes nothing of it: an
  // effect fails to load ("[Sound]\tWavSound read error <path>"), a music
  // track ends where its bytes stop ("[Sound]\tMp3Music read error in
  // <path>, the track ends"), looped or not. A failed read returned as 0
  // cannot be told from the end of the file.
  virtual uint32_t KSOUND_STDCALL Read(void* destination, uint32_t byteCount) = 0;
  // Slot 5: moves the position by offset bytes from the start of the file
  // (origin 0) or from the current position (origin 1). The result is unused.
  virtual int32_t KSOUND_STDCALL Seek(int32_t offset, int32_t origin) = 0;
  // Slot 6: the current position in bytes from the start of the file.
  virtual uint32_t KSOUND_STDCALL Tell() = 0;

 protected:
  ~HostFile() = default;
};

// The game's file system. Not reference-counted: it must outlive the sound
// system that was given it in ISound::Init.
struct HostFileSystem {
  // Slot 0: opens path (zero-terminated UTF-16) positioned at the start of
  // the file, or returns null when the file cannot be opened.
  virtual HostFile* KSOUND_STDCALL OpenHostFile(const KSoundPathChar* path) = 0;
  // Slot 1: an identity token for path, or 0 for a file the game does not
  // know. The same file always gives the same token, different files
  // different tokens; the library compares tokens as unsigned numbers.
  virtual uintptr_t KSOUND_STDCALL ResolveHostFile(const KSoundPathChar* path) = 0;

 protected:
  ~HostFileSystem() = default;
};
