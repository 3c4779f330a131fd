// Dump: the controller's state and its zones, reported through the game's
// callback.
#include <cstring>

#include "control/music_controller.h"
#include "control/wide_format.h"

namespace ksound {

namespace {

const char* const kStateNames[] = {"Stop", "Starting", "Playing", "Stoping"};

const char* StateName(int32_t state) { return state >= 0 && state < 4 ? kStateNames[state] : ""; }

size_t AtMost(size_t units, size_t room) { return units < room ? units : room; }

}  // namespace

void KSOUND_STDCALL XMusicControl::Dump(int32_t mode) {
  if (mode == 0) {
    DumpStateWithin(kStateTextUnits);
  } else if (mode == 1) {
    DumpZonesWithin(kZoneTextUnits);
  }
}

void XMusicControl::DumpStateWithin(size_t units) {
  if (callback == nullptr) return;
  const size_t room = AtMost(units, kStateTextUnits);
  KSoundPathChar text[kStateTextUnits] = {};
  const MusicEntry* music = CurrentMusic();
  const KSoundPathChar* path = music != nullptr ? music->path : nullptr;
  const size_t length = FormatWide(text, room, "State -> %hs\nMusicFile -> %ls\nVolume -> %d",
                                   {StateName(state), path, fadeVolume});
  if (FitsReport(length, room)) callback(kMusicReportState, text, userData);
}

void XMusicControl::DumpZonesWithin(size_t units) {
  if (callback == nullptr) return;
  const size_t room = AtMost(units, kZoneTextUnits);
  for (const MusicZone& zone : zones) {
    ZoneReport report;
    std::memset(&report, 0, sizeof report);
    report.areaId = zone.areaId;
    report.x = zone.x;
    report.y = zone.y;
    report.radius = zone.radius;
    report.weight = zone.weight;
    const bool isCurrent = &zone == currentZone;

    // A text that does not fit ends the whole report: this zone and every
    // later one go unreported.
    size_t used = FormatWide(report.text, room, "Weight(%d)\n", {zone.weight});
    if (!FitsReport(used, room)) return;
    for (int32_t i = 0; i < zone.trackCount; ++i) {
      const MusicEntry* music = FindMusic(zone.TrackAt(i));
      if (music == nullptr) continue;  // a gap in the numbering shows the skipped place
      const char* marker = isCurrent && i == playlistIndex ? "Playing ..." : "";
      const size_t length =
          FormatWide(report.text + used, room - used, "%d,%ls %hs\n", {i + 1, music->path, marker});
      if (!FitsReport(length, room - used)) return;
      used += length;
    }
    callback(kMusicReportZone, &report, userData);
  }
}

}  // namespace ksound
