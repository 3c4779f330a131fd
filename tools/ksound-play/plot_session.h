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

// Stands between the show and the sound system while it records.
class PlotSession final : public SessionTap {
 public:
  explicit PlotSession(const PlayOptions& options);
  ~PlotSession() override;
  PlotSession(const PlotSession&) = delete;
  PlotSession& operator=(const PlotSession&) = delete;

  bool Wanted() const { return !picture.empty(); }
  // Before the sound system opens: checks that the picture can be written
  // and, without --out, sends the render to a scratch file. False with a
  // reason otherwise.
  bool Prepare(std::string& error);
  // Once the sound system is open, before the show starts.
  void Attach(SoundSession& session);
  // After the sound system's last release, which completes the WAV file.
  bool Write(std::string& error);
  const std::string& Picture() const { return picture; }

  ISound* Sound() override { return recorder->Sound(); }
  IMusicControl* Music() override { return recorder->Music(); }
  void WindowChanged(bool minimised) override { recorder->WindowChanged(minimised); }

 private:
  std::string picture;
  std::string title;
  std::string render;   // the WAV file rendered into
  std::string scratch;  // render when it is ours to remove
  bool scene;
  std::unique_ptr<PlotRecorder> recorder;
};

}  // namespace ksound_play
