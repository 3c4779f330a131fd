// The per-frame step of the controller: the four music states with their
// fades, the master-volume ramp, and the volume sent to the player.
#include <climits>

#include "control/music_controller.h"
#include "core/volume.h"

namespace ksound {

void XMusicControl::Update() {
  // Before the state's step, which takes a lost buffer for a track's end.
  player->RestoreIfLost();
  switch (state) {
    case kStateStop:
      StopStep();
      break;
    case kStateStarting:
      StartingStep();
      break;
    case kStatePlaying:
      PlayingStep();
      break;
    case kStateStoping:
      StopingStep();
      break;
    default:
      break;
  }
  if (StepMasterVolume(masterVolume, masterVolumeTarget)) ApplyVolume();
}

void XMusicControl::StopStep() {
  // Area 0 is "no position": even a track left running by a fade-out plays on.
  if (areaId == 0) return;
  if (player->IsPlaying()) player->Stop();
  if (currentZone == nullptr) {
    currentZone = SelectZone(areaId, x, y);
    if (currentZone == nullptr) return;
  }
  StartTrack();
}

void XMusicControl::StartTrack() {
  state = kStateStarting;
  fadeStep = 0;
  // The fade starts from silence, and the player is given that volume before
  // it starts: its buffer starts on the player's worker, which may be before
  // this thread gets to set a volume after Play.
  fadeVolume = 0;
  OpenNextTrack();
}

bool XMusicControl::FadeStepAlong(int32_t MusicEntry::*curveIdOf) {
  const MusicEntry* entry = CurrentMusic();
  if (entry == nullptr) return false;
  const auto curve = fadeCurves.find(entry->*curveIdOf);
  if (curve == fadeCurves.end()) return false;
  const int32_t value = CurveValue(curve->second, fadeStep);
  if (value == kCurveEnded) return false;
  if (value != fadeVolume) {
    fadeVolume = value;
    ApplyVolume();
  }
  // Every step a curve can hold has been taken once the count reaches
  // INT32_MAX; the fade ends here rather than overflow the count.
  if (fadeStep == INT32_MAX) return false;
  ++fadeStep;
  return true;
}

void XMusicControl::StartingStep() {
  if (!FadeStepAlong(&MusicEntry::fadeInCurveId)) state = kStatePlaying;
}

void XMusicControl::StopingStep() {
  if (!FadeStepAlong(&MusicEntry::fadeOutCurveId)) {
    // The player stops on the next Stop step.
    state = kStateStop;
    currentZone = nullptr;
  }
}

void XMusicControl::PlayingStep() {
  if (currentZone == nullptr) {
    // Playing always has a zone; without one there is nothing to fade out.
    state = kStateStop;
    return;
  }
  if (ZoneContains(*currentZone, areaId, x, y)) {
    // While a zone is current, SelectZone answers only a heavier one. The
    // current zone stays so that the fade-out uses the playing track's curve.
    MusicZone* heavier = SelectZone(areaId, x, y);
    if (heavier != nullptr && heavier != currentZone) {
      fadeStep = 0;
      state = kStateStoping;
    } else if (!player->IsPlaying()) {
      // The track has ended (or never started): the next one of the playlist.
      ++playlistIndex;
      StartTrack();
    }
    return;
  }
  // Left the zone: a fresh search, and no fade when the best zone now plays
  // the same track at the same playlist place.
  const int32_t playingId = currentZone->TrackAt(playlistIndex);
  MusicZone* left = currentZone;
  currentZone = nullptr;
  currentZone = SelectZone(areaId, x, y);
  if (currentZone != nullptr && currentZone->TrackAt(playlistIndex) == playingId) return;
  currentZone = left;
  fadeStep = 0;
  state = kStateStoping;
}

int32_t XMusicControl::CurveValue(const FadeCurve& curve, int32_t step) {
  const FadePoint* previous = nullptr;
  for (const FadePoint& point : curve) {
    if (step == point.step) return point.value;
    if (step < point.step) {
      if (previous == nullptr) return kCurveEnded;
      // previous.value + (point.value - previous.value) * (step - previous.step)
      //   / (point.step - previous.step), truncated toward zero. The factors
      // are kept as unsigned magnitudes: each is below 2^32, so their product
      // fits 64 bits, and the quotient lies between the two values.
      const int64_t rise = static_cast<int64_t>(point.value) - previous->value;
      const uint64_t along = static_cast<uint64_t>(static_cast<int64_t>(step) - previous->step);
      const uint64_t span =
          static_cast<uint64_t>(static_cast<int64_t>(point.step) - previous->step);
      const uint64_t magnitude = static_cast<uint64_t>(rise < 0 ? -rise : rise) * along / span;
      const int64_t offset =
          rise < 0 ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
      return static_cast<int32_t>(previous->value + offset);
    }
    previous = &point;
  }
  return kCurveEnded;
}

void XMusicControl::ApplyVolume() {
  if (!player->IsPlaying()) return;
  player->SetVolume(Attenuation());
}

LONG XMusicControl::Attenuation() const {
  // The master volume is kept within 0..10000, so the product fits 64 bits
  // whatever a curve gives as fade volume.
  return AttenuationOf(static_cast<int64_t>(masterVolume) * fadeVolume / kFullVolume);
}

bool XMusicControl::StepMasterVolume(int32_t& current, int32_t target) {
  if (current == target) return false;
  if (current < 7000) {
    current = target < 7000 ? target : 7000;
    return true;
  }
  // The thousands band of current sets the pace: the ear hears the top of
  // the range in finer steps. Full volume (band 10) is reached only from
  // below, and going down from it continues at the pace of band 9.
  int32_t step;
  switch (current / 1000) {
    case 7:
      step = 65;
      break;
    case 8:
      step = 40;
      break;
    default:
      step = 22;
      break;
  }
  // Distances formed in 64 bits, so that any pair of values is safe.
  const int64_t distance = static_cast<int64_t>(target) - current;
  if (distance > 0) {
    current = distance < step ? target : current + step;
  } else {
    current = -distance < step ? target : current - step;
  }
  return true;
}

}  // namespace ksound
