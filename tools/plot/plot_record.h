// What the plot of a run is drawn from: the calls the show made on the sound
// system and its music controller, and the controller's own reports (Dump)
// after every frame, all stamped with the frame they belong to.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ksound_play {

// A zone as the controller's zone report gives it.
struct ReportedZone {
  int32_t area = 0;
  int32_t x = 0;
  int32_t y = 0;
  int32_t radius = 0;  // 0: the whole area
  int32_t weight = 0;
  std::vector<std::string> playlist;  // the paths of the listed entries, in order
};

// The controller after one frame, from its state report and zone reports.
struct ControllerFrame {
  std::string state;  // "Stop", "Starting", "Playing", "Stoping"
  std::string track;  // the current track's path, "" when there is none
  int32_t fadeVolume = 0;
  int currentZone = -1;  // the zone whose playlist marks an entry "Playing ...", or -1
};

struct ListenerFrame {
  int32_t area = 0;  // 0: no position
  int32_t x = 0;
  int32_t y = 0;
};

struct TimedName {
  double time = 0;
  std::string name;
};

// A PlaySound call, and whether it was heard: the library plays nothing for
// it while the window is minimised, at the silent volume, or when all eight
// voices of the sound are playing.
struct EffectPlay {
  double time = 0;
  std::string name;
  bool heard = true;
  std::string notHeardBecause;  // "all eight voices were playing", ...
};

struct TimedValue {
  double time = 0;
  int32_t value = 0;
};

struct PlotRecord {
  std::string title;
  bool controllerReported = false;      // frames and zones hold the controller's reports
  std::vector<ReportedZone> zones;      // as first reported, in registration order
  std::vector<ControllerFrame> frames;  // one per frame when controllerReported
  std::vector<ListenerFrame> listener;  // one per frame: the last SetPosition
  std::vector<EffectPlay> effects;      // PlaySound calls
  std::vector<TimedName> music;         // PlayMusic calls ("" for StopMusic)
  std::vector<TimedValue> musicVolume;  // SetMusicVolume calls
  std::vector<TimedValue> minimised;    // window changes: 1 minimised, 0 restored
  uint64_t frameCount = 0;              // FrameUpdate calls

  double Seconds() const;
};

// The parts of a state report "State -> S\nMusicFile -> F\nVolume -> V";
// false when it does not read so. A file of "(null)" is no track.
bool ParseStateReport(const std::string& text, ControllerFrame& frame);
// The playlist lines of a zone report's text ("Weight(W)\n" then "N,path
// marker\n" per entry); playing receives the list index of the entry marked
// "Playing ...", or -1.
std::vector<std::string> ParseZonePlaylist(const std::string& text, int& playing);

}  // namespace ksound_play

namespace ksound_play {

// The zone that would play for a listener with no zone yet: of the zones
// holding the position by the controller's rule (radius 0: the whole area;
// otherwise the ellipse 4 dx² + dy² < radius², the differences taken in 32
// bits), the heaviest of a weight of 0 or more, the first registered among
// equals; -1 for none or no position.
int HeaviestZoneAt(const std::vector<ReportedZone>& zones, const ListenerFrame& place);

}  // namespace ksound_play
