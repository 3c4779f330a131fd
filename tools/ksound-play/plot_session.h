// ksound-play --plot PICTURE.svg: records the run through the sound
// system's and the controller's interfaces, renders it in virtual time (into
// --out, or a scratch WAV file that is removed afterwards) and draws it.
#pragma once

#include <memory>
#include <string>

#include "play_options.h"
#include "plot_recorder.h"
#include "sound_session.h"

namespace ksound_play {

class PlotSession {
 public:
  explicit PlotSession(const PlayOptions& options);
  ~PlotSession();
  PlotSession(const PlotSession&) = delete;
  PlotSession& operator=(const PlotSession&) = delete;

  bool Wanted() const { return !picture_.empty(); }
  // Before the sound system opens: checks that the picture can be written
  // and, without --out, sends the render to a scratch file. False with a
  // reason otherwise.
  bool Prepare(std::string& error);
  // Once the sound system is open, before the show starts.
  void Attach(SoundSession& session);
  // After the sound system's last release, which completes the WAV file.
  bool Write(std::string& error);
  const std::string& Picture() const { return picture_; }
  // The rate the drawn render was mixed at, once written.
  uint32_t MixRate() const { return mixRate_; }

 private:
  std::string picture_;
  std::string title_;
  std::string render_;   // the WAV file rendered into
  std::string scratch_;  // render_ when it is ours to remove
  bool scene_;
  uint32_t mixRate_ = 0;
  std::unique_ptr<PlotRecorder> recorder_;
};

}  // namespace ksound_play
