// ksound-play --plot PICTURE.svg: records the run through the sound
// system's and the controller's interfaces, and once the render (into
// --out's file, or a scratch one) is complete, draws it.
#pragma once

#include <memory>
#include <string>

#include "play_options.h"
#include "plot_recorder.h"
#include "sound_session.h"
#include "standard_output.h"

namespace ksound_play {

// Stands between the show and the sound system while it records.
class PlotSession final : public SessionTap {
 public:
  // renderPath: the WAV file the run is rendered into.
  PlotSession(const PlayOptions& options, std::string renderPath);
  ~PlotSession() override = default;
  PlotSession(const PlotSession&) = delete;
  PlotSession& operator=(const PlotSession&) = delete;

  bool Wanted() const { return !picture.empty(); }
  // Before the sound system opens: checks that the picture can be written.
  // False with a reason otherwise.
  bool Prepare(std::string& error) const;
  // Once the sound system is open, before the show starts; files: what it
  // reads through.
  void Attach(SoundSession& session, HostFileSystem* files);
  // After the sound system's last release, which completes the WAV file:
  // the picture into its file, or for "-" to data.
  bool Write(ksound_tools::StandardOutputData* data, std::string& error);
  const std::string& Picture() const { return picture; }
  // The rate the drawn render was mixed at, once written.
  uint32_t MixRate() const { return mixRate; }

  ISound* Sound() override { return recorder->Sound(); }
  IMusicControl* Music() override { return recorder->Music(); }
  void WindowChanged(bool minimised) override { recorder->WindowChanged(minimised); }

 private:
  std::string picture;
  std::string title;
  std::string render;
  bool scene;
  uint32_t mixRate = 0;
  std::unique_ptr<PlotRecorder> recorder;
};

}  // namespace ksound_play
