// Dump: the controller's state and its zones, reported through the game's
// callback.
//
// The callback is the game's code, and it may call the library back: any
// ISound or IMusicControl call (a Reset, a FrameUpdate, the controller's
// last Release, even that of the sound system). So each report is made
// under the call lock and delivered with it let go, and nothing held across
// a delivery is trusted afterwards: the callback and its user data are read
// again for each report, the zone walk ends when Reset has emptied the list
// it walks, and a controller released meanwhile goes only once every report
// under way has been delivered. Only a Dump from inside a report is refused:
// it would report into the report being delivered, without end if the
// callback does so every time.
#include <cstring>
#include <iterator>

#include "control/music_controller.h"
#include "control/wide_format.h"
#include "core/call_lock.h"
#include "core/diagnostics.h"

namespace ksound {

namespace {

// Answers a request to report the controller's state or its zones by formatting text into a local
// buffer and handing it to the game's callback. The mode picks the report, and both paths give up
// at once when there is no callback. Each caps the requested size at its own limit, formats
// through FormatWide and lets FitsReport decide whether the result may go out, so a truncated text
// is not sent.
const char* const kStateNames[] = {"Stop", "Starting", "Playing", "Stoping"};

const char* StateName(int32_t state) { return state >= 0 && state < 4 ? kStateNames[state] : ""; }

size_t AtMost(size_t units, size_t room) { return units < room ? units : room; }

// Reports being delivered on this thread, whichever controller made them.
thread_local int t_reportsDelivering = 0;

class DeliveringReport {
 public:
  DeliveringReport() { ++t_reportsDelivering; }
  ~DeliveringReport() { --t_reportsDelivering; }
  DeliveringReport(const DeliveringReport&) = delete;
  DeliveringReport& operator=(const DeliveringReport&) = delete;
};

}  // namespace

// Counts a Dump under way, on any thread; the last to end destroys the
// controller if its last reference went while the reports were delivered.
// Lives under the call lock.
class XMusicControl::ReportsUnderWay {
 public:
  explicit ReportsUnderWay(XMusicControl& control) : control(control) { ++control.reportsUnderWay; }
  ~ReportsUnderWay() {
    if (--control.reportsUnderWay == 0 && control.destroyAfterReports) delete &control;
  }
  ReportsUnderWay(const ReportsUnderWay&) = delete;
  ReportsUnderWay& operator=(const ReportsUnderWay&) = delete;

 private:
  XMusicControl& control;
};

void KSOUND_STDCALL XMusicControl::Dump(int32_t mode) {
  if (mode != 0 && mode != 1) return;
  CallLock lock;
  if (t_reportsDelivering > 0) {
    LogText("[Music] Dump called from inside a report, ignored\n");
    return;
  }
  if (mode == 0) {
    DumpStateWithin(kStateTextUnits);
  } else {
    DumpZonesWithin(kZoneTextUnits);
  }
}

void XMusicControl::Deliver(int32_t kind, const void* data) {
  // Read at the moment of delivery: the previous report's callback may have
  // changed them.
  const MusicReportCallback to = callback;
  void* const user = userData;
  if (to == nullptr) return;
  DeliveringReport delivering;
  CallUnlock unlocked;
  to(kind, data, user);
}

void XMusicControl::DumpStateWithin(size_t units) {
  CallLock lock;
  if (callback == nullptr) return;
  const size_t room = AtMost(units, kStateTextUnits);
  KSoundPathChar text[kStateTextUnits] = {};
  const MusicEntry* music = CurrentMusic();
  const KSoundPathChar* path = music != nullptr ? music->path : nullptr;
  const size_t length = FormatWide(text, room, "State -> %hs\nMusicFile -> %ls\nVolume -> %d",
                                   {StateName(state), path, fadeVolume});
  if (!FitsReport(length, room)) return;
  ReportsUnderWay underWay(*this);
  Deliver(kMusicReportState, text);
}

bool XMusicControl::FormatZoneReport(const MusicZone& zone, size_t room, ZoneReport& report) const {
  std::memset(&report, 0, sizeof report);
  report.areaId = zone.areaId;
  report.x = zone.x;
  report.y = zone.y;
  report.radius = zone.radius;
  report.weight = zone.weight;
  const bool isCurrent = &zone == currentZone;

  size_t used = FormatWide(report.text, room, "Weight(%d)\n", {zone.weight});
  if (!FitsReport(used, room)) return false;
  for (int32_t i = 0; i < zone.trackCount; ++i) {
    const MusicEntry* music = FindMusic(zone.TrackAt(i));
    if (music == nullptr) continue;  // a gap in the numbering shows the skipped place
    const char* marker = isCurrent && i == playlistIndex ? "Playing ..." : "";
    const size_t length =
        FormatWide(report.text + used, room - used, "%d,%ls %hs\n", {i + 1, music->path, marker});
    if (!FitsReport(length, room - used)) return false;
    used += length;
  }
  return true;
}

void XMusicControl::DumpZonesWithin(size_t units) {
  CallLock lock;
  if (callback == nullptr || zones.empty()) return;
  const size_t room = AtMost(units, kZoneTextUnits);
  ReportsUnderWay underWay(*this);
  // The zones listed when the report began: one added by the callback waits
  // for the next Dump, so that a callback adding a zone per report ends.
  const uint32_t generation = zonesGeneration;
  auto at = zones.begin();
  const auto last = std::prev(zones.end());
  for (;;) {
    ZoneReport report;
    // A text that does not fit ends the whole report: this zone and every
    // later one go unreported.
    if (!FormatZoneReport(*at, room, report)) return;
    const bool wasLast = at == last;
    ++at;  // zones are erased only by Reset, which the generation shows
    Deliver(kMusicReportZone, &report);
    if (wasLast || zonesGeneration != generation || callback == nullptr) return;
  }
}

}  // namespace ksound
