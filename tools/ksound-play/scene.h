// A scene: what the game would register with the music controller, and what
// happens over time (where the listener is, effects, the window minimised).
// Times are seconds from the start; every record keeps the line it came from.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ksound_play {

struct SceneCurve {
  int line = 0;
  int32_t id = 0;
  std::vector<int32_t> steps;   // frames, 0 first, rising
  std::vector<int32_t> values;  // volumes 0..10000
};

struct SceneTrack {
  int line = 0;
  int32_t id = 0;
  std::string path;  // UTF-8, relative to the scene's folder unless absolute
  int32_t fadeInCurve = 0;
  int32_t fadeOutCurve = 0;
};

struct SceneZone {
  int line = 0;
  int32_t area = 0;
  int32_t x = 0;
  int32_t y = 0;
  int32_t radius = 0;
  int32_t weight = 0;
  std::vector<int32_t> tracks;  // one to five track ids
};

// From its time on the listener is at (area, x, y), moving in a straight line
// toward the next point when that one is in the same area.
struct ListenerPoint {
  int line = 0;
  double time = 0;
  int32_t area = 0;
  int32_t x = 0;
  int32_t y = 0;
};

struct SceneEffect {
  int line = 0;
  double time = 0;
  std::string path;
  int32_t pan = 0;     // -10000..10000
  int32_t volume = 0;  // -10000..0
};

struct WindowChange {
  int line = 0;
  double time = 0;
  bool minimised = false;
};

// From its time on the music volume is volume (ISound::SetMusicVolume).
struct VolumeChange {
  int line = 0;
  double time = 0;
  int32_t volume = 0;  // 0..10000
};

struct Scene {
  double duration = 0;  // 0: until a few seconds after the last event
  int32_t volume = 10000;
  std::vector<SceneCurve> curves;
  std::vector<SceneTrack> tracks;
  std::vector<SceneZone> zones;
  std::vector<ListenerPoint> listener;  // in time order
  std::vector<SceneEffect> effects;
  std::vector<WindowChange> windowChanges;
  std::vector<VolumeChange> volumeChanges;
};

// The time the scene ends: its duration, or three seconds after its last
// timed line.
double SceneLength(const Scene& scene);

}  // namespace ksound_play
