// ksound-play --scene FILE: registers the scene's curves, tracks and zones
// with the music controller, walks the listener along its path, plays its
// effects and minimises the window at their times, and prints the
// controller's reports as they change.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "dump_reporter.h"
#include "scene.h"
#include "show.h"

namespace ksound_play {

// Registers the scene's curves, tracks and zones with the controller, in
// that order (a refusal is said on standard error).
void RegisterScene(const Scene& scene, IMusicControl* music);

class SceneShow final : public Show {
 public:
  SceneShow(Scene played, std::FILE* reports, std::function<void()> beforeReport);

  void Start(SoundSession& session) override;
  void BeforeFrame(SoundSession& session, double seconds) override;
  void AfterFrame(SoundSession& session, double seconds) override;
  bool Over(SoundSession& session, double seconds) override;
  double Length() const override { return length; }
  // The controller's state and track: "State -> Playing | MusicFile -> calm.mp3".
  std::string Status() const override;

 private:
  Scene scene;
  double length;
  std::vector<std::u16string> effectPaths;  // as the library wants them
  size_t nextEffect = 0;                    // effects and window changes
  size_t nextWindowChange = 0;              // are kept in time order,
  size_t nextVolumeChange = 0;              // and so are volume changes
  DumpReporter reporter;
};

}  // namespace ksound_play
