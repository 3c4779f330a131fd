// The sound system as a game holds it: created, initialised for a window and
// a file system, with the music controller queried from it, and released in
// the order the library asks for (the controller first).
#pragma once

#include <string>

#include "ksound/ksound.h"

namespace ksound_play {

// Stands between a show and the sound system (the plot's recorder): the
// show's calls go through it, and it hears of the window's changes.
class SessionTap {
 public:
  virtual ~SessionTap() = default;
  virtual ISound* Sound() = 0;
  virtual IMusicControl* Music() = 0;
  virtual void WindowChanged(bool minimised) = 0;
};

class SoundSession {
 public:
  SoundSession() = default;
  ~SoundSession();
  SoundSession(const SoundSession&) = delete;
  SoundSession& operator=(const SoundSession&) = delete;

  // Creates and initialises the sound system; false with a reason otherwise.
  bool Open(HostFileSystem* files, std::string& error);
  void SetMinimised(bool minimised);

  ISound* Sound() const { return tap != nullptr ? tap->Sound() : sound; }
  IMusicControl* Music() const { return tap != nullptr ? tap->Music() : music; }
  // From now on Sound() and Music() go through `through` (null: directly).
  void SetTap(SessionTap* through) { tap = through; }

 private:
  ISound* sound = nullptr;
  IMusicControl* music = nullptr;
  SessionTap* tap = nullptr;
};

}  // namespace ksound_play
