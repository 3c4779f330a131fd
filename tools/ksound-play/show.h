// What ksound-play plays, frame by frame: a music file with effects, or a
// scene. The render loop owns the frames; a show says what the game would do
// in each of them.
#pragma once

#include <string>

#include "sound_session.h"

namespace ksound_play {

class Show {
 public:
  virtual ~Show() = default;
  // Before the first frame, on a session that is open.
  virtual void Start(SoundSession& session) = 0;
  // Frame at time seconds, before ISound::FrameUpdate.
  virtual void BeforeFrame(SoundSession& session, double seconds) = 0;
  // Frame at time seconds, after ISound::FrameUpdate.
  virtual void AfterFrame(SoundSession&, double) {}
  // True when nothing is left to hear from time seconds on.
  virtual bool Over(SoundSession& session, double seconds) = 0;
  // What the status line says of the show now, "" for nothing.
  virtual std::string Status() const { return ""; }
  // How long the show lasts, or 0 when it repeats until stopped.
  virtual double Length() const = 0;
};

}  // namespace ksound_play
