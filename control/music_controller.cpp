// XMusicControl: construction, references, registration of curves, tracks and
// zones, and the settings the game and the sound system write.
#include "control/music_controller.h"

#include <exception>
#include <new>

#include "core/call_lock.h"
#include "core/volume.h"

namespace ksound {

XMusicControl::XMusicControl()
    : referenceCount(0),
      currentZone(nullptr),
      playlistIndex(0),
      state(kStateStop),
      fadeStep(0),
      mp3Player(new (std::nothrow) KMp3Music()),
      areaId(0),
      x(0),
      y(0),
      fadeVolume(10000),
      callback(nullptr),
      userData(nullptr),
      masterVolume(10000),
      masterVolumeTarget(10000),
      player(mp3Player.get()),
      muted(false),
      zonesGeneration(0),
      reportsUnderWay(0),
      destroyAfterReports(false) {
  Reset();
}

XMusicControl::~XMusicControl() {
  CallLock lock;
  Reset();
  fadeCurves.clear();
  // Closed and freed, or kept with its stream when its worker could not be
  // seen to end.
  mp3Player.reset();
}

HRESULT KSOUND_STDCALL XMusicControl::QueryInterface(REFIID, void**) {
  // The game reaches the controller only through the sound system.
  return E_NOTIMPL;
}

ULONG KSOUND_STDCALL XMusicControl::AddRef() {
  return static_cast<ULONG>(InterlockedIncrement(&referenceCount));
}

ULONG KSOUND_STDCALL XMusicControl::Release() {
  const LONG count = InterlockedDecrement(&referenceCount);
  if (count == 0) {
    CallLock lock;
    // Released from a report callback (or beside one on another thread): the
    // reports under way still read the controller, the last one deletes it.
    if (reportsUnderWay > 0) {
      destroyAfterReports = true;
    } else {
      delete this;
    }
  }
  return static_cast<ULONG>(count);
}

int32_t KSOUND_STDCALL XMusicControl::AddFadeCurve(int32_t curveId, const int32_t* steps,
                                                   const int32_t* values, int32_t count) {
  CallLock lock;
  if (fadeCurves.count(curveId) != 0) return 0;
  try {
    FadeCurve& curve = fadeCurves[curveId];
    if (count <= 0) return 1;
    // Missing arrays are refused like a first point out of order: the id is
    // taken by an empty curve.
    if (steps == nullptr || values == nullptr) return 0;
    for (int32_t i = 0; i < count; ++i) {
      if (curve.empty() ? steps[i] != 0 : steps[i] <= curve.back().step) return 0;
      curve.push_back(FadePoint{steps[i], values[i]});
    }
  } catch (const std::exception&) {
    // Out of memory: the points stored so far stay, as for a refused point.
    return 0;
  }
  return 1;
}

int32_t KSOUND_STDCALL XMusicControl::AddMusic(int32_t musicId, const KSoundPathChar* path,
                                               int32_t fadeInCurveId, int32_t fadeOutCurveId) {
  CallLock lock;
  if (musicTable.count(musicId) != 0) return 0;
  // A path that does not fit the entry, terminator included, is refused
  // rather than cut: a shortened path would name another file, and the game
  // learns of the refusal from the result. The scan stops at the entry's
  // size, so an unterminated argument is not read further.
  if (path == nullptr) return 0;
  size_t length = 0;
  while (length < MusicEntry::kPathUnits && path[length] != 0) ++length;
  if (length == MusicEntry::kPathUnits) return 0;

  MusicEntry entry = {};
  entry.musicId = musicId;
  for (size_t i = 0; i < length; ++i) entry.path[i] = path[i];
  entry.fadeInCurveId = fadeInCurveId;
  entry.fadeOutCurveId = fadeOutCurveId;
  try {
    musicTable.emplace(musicId, entry);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  return 1;
}

int32_t KSOUND_STDCALL XMusicControl::AddZone(int32_t zoneAreaId, int32_t zoneX, int32_t zoneY,
                                              int32_t radius, int32_t weight,
                                              const int32_t* musicIds, int32_t count) {
  CallLock lock;
  MusicZone zone = {};
  zone.areaId = zoneAreaId;
  zone.x = zoneX;
  zone.y = zoneY;
  zone.radius = radius;
  zone.weight = weight;
  // The playlist has five places: a longer one keeps its first five ids, so
  // that the zone still plays (refusing it would leave the area silent).
  // Without an array the playlist is empty.
  zone.trackCount = musicIds == nullptr ? 0 : count;
  if (zone.trackCount > MusicZone::kMaxTracks) zone.trackCount = MusicZone::kMaxTracks;
  for (int32_t i = 0; i < zone.trackCount; ++i) zone.tracks[i] = musicIds[i];
  try {
    zones.push_back(zone);
  } catch (const std::bad_alloc&) {
    // Out of memory is the one case in which a zone is not added.
    return 0;
  }
  return 1;
}

void KSOUND_STDCALL XMusicControl::Reset() {
  CallLock lock;
  musicTable.clear();
  currentZone = nullptr;
  zones.clear();
  ++zonesGeneration;
  playlistIndex = 0;
  state = kStateStop;
  fadeStep = 0;
  if (player != nullptr) player->Close();
  areaId = 0;
  x = 0;
  y = 0;
  fadeVolume = 10000;
  masterVolume = muted ? 0 : 10000;
  masterVolumeTarget = masterVolume;
  callback = nullptr;
  userData = nullptr;
}

void KSOUND_STDCALL XMusicControl::SetPosition(int32_t newAreaId, int32_t newX, int32_t newY) {
  CallLock lock;
  areaId = newAreaId;
  x = newX;
  y = newY;
}

void KSOUND_STDCALL XMusicControl::SetCallback(MusicReportCallback newCallback) {
  CallLock lock;
  callback = newCallback;
}

void KSOUND_STDCALL XMusicControl::SetUserData(void* newUserData) {
  CallLock lock;
  userData = newUserData;
}

void XMusicControl::SetMasterVolume(int32_t volume) {
  masterVolume = LimitVolume(volume);
  masterVolumeTarget = masterVolume;
}

void XMusicControl::SetMasterVolumeTarget(int32_t volume) {
  masterVolumeTarget = LimitVolume(volume);
}

void XMusicControl::ClosePlayer() {
  if (player != nullptr) player->Close();
}

void XMusicControl::SetPlayerForTesting(KMusic* replacement) {
  player = replacement != nullptr ? replacement : mp3Player.get();
}

const MusicEntry* XMusicControl::FindMusic(int32_t musicId) const {
  const auto found = musicTable.find(musicId);
  return found != musicTable.end() ? &found->second : nullptr;
}

}  // namespace ksound
