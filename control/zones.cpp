// Zone selection and playlists: which zone supplies the music for the
// listener's position, and which track of its playlist opens next.
#include "control/music_controller.h"
#include "core/diagnostics.h"
#include "platform/platform.h"

namespace ksound {

namespace {

// The difference of two coordinates as a 32-bit signed value, wrapping as
// 32-bit hardware does instead of overflowing.
int32_t WrappingDifference(int32_t a, int32_t b) {
  const uint32_t difference = static_cast<uint32_t>(a) - static_cast<uint32_t>(b);
  return difference <= 0x7FFFFFFFu ? static_cast<int32_t>(difference)
                                   : -static_cast<int32_t>(0u - difference - 1u) - 1;
}

}  // namespace

bool XMusicControl::ZoneContains(const MusicZone& zone, int32_t positionArea, int32_t positionX,
                                 int32_t positionY) {
  if (zone.areaId != positionArea) return false;
  if (zone.radius == 0) return true;
  const double dx = WrappingDifference(positionX, zone.x);
  const double dy = WrappingDifference(positionY, zone.y);
  const double radius = zone.radius;
  // Squares and sum in double: far positions and large radii cannot wrap
  // around as 32-bit products would.
  return 4.0 * dx * dx + dy * dy < radius * radius;
}

MusicZone* XMusicControl::SelectZone(int32_t positionArea, int32_t positionX, int32_t positionY) {
  int32_t floor = currentZone != nullptr ? currentZone->weight : -1;
  MusicZone* result = nullptr;
  for (MusicZone& zone : zones) {
    if (zone.weight <= floor) continue;
    if (!ZoneContains(zone, positionArea, positionX, positionY)) continue;
    result = &zone;
    floor = zone.weight;
  }
  return result;
}

void XMusicControl::OpenNextTrack() {
  if (currentZone == nullptr) return;
  MusicZone& zone = *currentZone;
  if (playlistIndex >= zone.trackCount) {
    // A new order for the next pass, each place drawn from those not yet
    // fixed. The generator is the runtime's (the same sequence on both
    // builds) and the game's: it is never seeded here.
    for (int32_t i = 0; i + 1 < zone.trackCount; ++i) {
      const int32_t j = i + RuntimeRand() % (zone.trackCount - i);
      if (j != i) {
        const int32_t held = zone.tracks[i];
        zone.tracks[i] = zone.tracks[j];
        zone.tracks[j] = held;
      }
    }
    playlistIndex = 0;
  }
  const MusicEntry* entry = FindMusic(zone.TrackAt(playlistIndex));
  if (entry == nullptr) return;
  if (!player->Open(entry->path)) {
    // A stream that could not start has said why; the file is not to blame.
    if (!player->StreamFailed()) LogWithPath("[Music] Open '%ls' failed!", entry->path);
    return;
  }
  player->SetVolume(Attenuation());
  // Played once, so that the player stops at the end of the file and the
  // state machine sees the track end.
  player->Play(0);
}

const MusicEntry* XMusicControl::CurrentMusic() const {
  if (currentZone == nullptr) return nullptr;
  return FindMusic(currentZone->TrackAt(playlistIndex));
}

}  // namespace ksound
