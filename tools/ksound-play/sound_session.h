// The sound system as a game holds it: created, initialised for a window and
// a file system, with the music controller queried from it, and released in
// the order the library asks for (the controller first).
#pragma once

#include <string>

#include "ksound/ksound.h"

namespace ksound_play {

class SoundSession {
 public:
  SoundSession() = default;
  ~SoundSession();
  SoundSession(const SoundSession&) = delete;
  SoundSession& operator=(const SoundSession&) = delete;

  // Creates and initialises the sound system; false with a reason otherwise.
  bool Open(HostFileSystem* files, std::string& error);
  void SetMinimised(bool minimised);

  ISound* Sound() const { return sound_; }
  IMusicControl* Music() const { return music_; }

 private:
  ISound* sound_ = nullptr;
  IMusicControl* music_ = nullptr;
};

}  // namespace ksound_play
