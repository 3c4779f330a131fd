// The background-music controller behind IMusicControl: registered tracks,
// fade curves and zones, the listener's position, and the state machine that
// FrameUpdate steps once per frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <map>
#include <vector>

#include "ksound/music_control.h"
#include "music/kmp3_music.h"

namespace ksound {

// One registered track.
struct MusicEntry {
  static constexpr size_t kPathUnits = 64;  // terminator included

  int32_t musicId;
  KSoundPathChar path[kPathUnits];
  // Resolved when the fade runs, so curves may be registered after tracks.
  int32_t fadeInCurveId;
  int32_t fadeOutCurveId;
};

// One zone: an area, an ellipse in it (radius 0: the whole area), a weight and
// a playlist that the controller reorders in place when it reshuffles.
struct MusicZone {
  static constexpr int32_t kMaxTracks = 5;

  int32_t areaId;
  int32_t x;
  int32_t y;
  int32_t radius;
  int32_t weight;
  int32_t trackCount;  // as registered, at most kMaxTracks; 0 or less: empty
  int32_t tracks[kMaxTracks];

  // The playlist entry at index; 0 outside the five places, so that no index
  // reads beyond them.
  int32_t TrackAt(int32_t index) const {
    return index >= 0 && index < kMaxTracks ? tracks[index] : 0;
  }
};

struct FadePoint {
  int32_t step;
  int32_t value;
};
// Points with strictly rising steps, the first at step 0.
typedef std::vector<FadePoint> FadeCurve;

enum MusicState : int32_t {
  kStateStop = 0,
  kStateStarting = 1,
  kStatePlaying = 2,
  kStateStoping = 3
};

class XMusicControl final : public IMusicControl {
 public:
  // Returned by CurveValue past the end of a curve, and usable as a point
  // value to end a fade early.
  static constexpr int32_t kCurveEnded = -1;
  // Room of the two Dump reports, terminator included.
  static constexpr size_t kStateTextUnits = 128;
  static constexpr size_t kZoneTextUnits = sizeof(ZoneReport::text) / sizeof(KSoundPathChar);

  XMusicControl();
  ~XMusicControl();
  XMusicControl(const XMusicControl&) = delete;
  XMusicControl& operator=(const XMusicControl&) = delete;

  HRESULT KSOUND_STDCALL QueryInterface(REFIID iid, void** out) override;
  ULONG KSOUND_STDCALL AddRef() override;
  ULONG KSOUND_STDCALL Release() override;
  int32_t KSOUND_STDCALL AddFadeCurve(int32_t curveId, const int32_t* steps, const int32_t* values,
                                      int32_t count) override;
  int32_t KSOUND_STDCALL AddMusic(int32_t musicId, const KSoundPathChar* path,
                                  int32_t fadeInCurveId, int32_t fadeOutCurveId) override;
  int32_t KSOUND_STDCALL AddZone(int32_t areaId, int32_t x, int32_t y, int32_t radius,
                                 int32_t weight, const int32_t* musicIds, int32_t count) override;
  void KSOUND_STDCALL Reset() override;
  void KSOUND_STDCALL SetPosition(int32_t areaId, int32_t x, int32_t y) override;
  void KSOUND_STDCALL SetCallback(MusicReportCallback callback) override;
  void KSOUND_STDCALL SetUserData(void* userData) override;
  void KSOUND_STDCALL Dump(int32_t mode) override;

  // Driven by the sound system.
  void Update();
  void ApplyVolume();
  // master volume x fade volume / 10000 as the player's attenuation.
  LONG Attenuation() const;
  // Both master-volume fields (music volume, minimise) or the target alone
  // (restore), 0..10000.
  void SetMasterVolume(int32_t volume);
  void SetMasterVolumeTarget(int32_t volume);
  // While the sound system keeps the window's music muted, Reset leaves the
  // master volume at 0 instead of full, so that nothing is heard until the
  // restore brings it back along the ramp.
  void SetMuted(bool value) { muted = value; }
  // Stops the stream and releases its buffer while the device still exists;
  // the sound system calls it before dropping its reference.
  void ClosePlayer();

  // The rules of zones, curves and the master-volume ramp, free of any
  // controller state.
  static bool ZoneContains(const MusicZone& zone, int32_t areaId, int32_t x, int32_t y);
  // The value of curve at step, or kCurveEnded before its first point (an
  // empty curve) and past its last.
  static int32_t CurveValue(const FadeCurve& curve, int32_t step);
  // Moves current one ramp step toward target; false when they were equal.
  static bool StepMasterVolume(int32_t& current, int32_t target);

  // The heaviest zone containing the position, heavier than the current zone
  // when there is one; null when there is none.
  MusicZone* SelectZone(int32_t areaId, int32_t x, int32_t y);
  // The entry of the current zone's track at the playlist index, or null.
  const MusicEntry* CurrentMusic() const;

  // Test seam: the player the controller drives, in place of the embedded
  // KMp3Music (null goes back to it). The player must outlive the controller
  // or be replaced before it goes; it is closed by Reset and ClosePlayer.
  void SetPlayerForTesting(KMusic* replacement);

  // The two Dump reports with their text limited to units (terminator
  // included, at most the room of the report), so that tests can reach the
  // rule that ends a report whose text does not fit.
  void DumpStateWithin(size_t units);
  void DumpZonesWithin(size_t units);

  // Read access for tests and diagnostics.
  int32_t State() const { return state; }
  int32_t FadeVolume() const { return fadeVolume; }
  int32_t FadeStep() const { return fadeStep; }
  int32_t PlaylistIndex() const { return playlistIndex; }
  int32_t MasterVolume() const { return masterVolume; }
  int32_t MasterVolumeTarget() const { return masterVolumeTarget; }
  const MusicZone* CurrentZone() const { return currentZone; }
  const std::list<MusicZone>& Zones() const { return zones; }
  const std::map<int32_t, MusicEntry>& MusicTable() const { return musicTable; }
  const std::map<int32_t, FadeCurve>& FadeCurves() const { return fadeCurves; }
  KMusic* Player() const { return player; }

 private:
  class ReportsUnderWay;

  void StopStep();
  void StartingStep();
  void PlayingStep();
  void StopingStep();
  // One step of a fade along the curve curveIdOf names for the current track;
  // false once the fade has ended (or cannot run).
  bool FadeStepAlong(int32_t MusicEntry::*curveIdOf);
  // Starting with a fresh fade-in: used on entering a zone and when a track
  // has ended.
  void StartTrack();
  void OpenNextTrack();
  const MusicEntry* FindMusic(int32_t musicId) const;
  // The report of zone within room units of text; false when it does not fit.
  bool FormatZoneReport(const MusicZone& zone, size_t room, ZoneReport& report) const;
  // Hands one report to the game's callback with the call lock let go.
  void Deliver(int32_t kind, const void* data);

  // In the order of the controller's published layout.
  volatile LONG referenceCount;
  std::map<int32_t, MusicEntry> musicTable;
  std::list<MusicZone> zones;  // a list, so that currentZone stays valid as zones are added
  MusicZone* currentZone;
  int32_t playlistIndex;
  int32_t state;
  int32_t fadeStep;
  // On the heap, so that it can outlive the controller when its worker
  // could not be seen to end (DisposePlayer); null when it could not be made.
  OwnedPlayer<KMp3Music> mp3Player;
  int32_t areaId;
  int32_t x;
  int32_t y;
  int32_t fadeVolume;
  MusicReportCallback callback;
  void* userData;
  std::map<int32_t, FadeCurve> fadeCurves;
  int32_t masterVolume;
  int32_t masterVolumeTarget;

  // The player driven: mp3Player's outside tests.
  KMusic* player;
  bool muted;
  // Dump's guards against what a report callback may do (music_dump.cpp):
  // Reset counts each emptying of the zone list; a last Release while
  // reports are under way leaves the destruction to the last of them.
  uint32_t zonesGeneration;
  int32_t reportsUnderWay;
  bool destroyAfterReports;
};

}  // namespace ksound
