/*
 * Plays a parsed scene frame by frame through the sound library. The constructor puts each kind of
 * timed event in time order, and Start hands the definitions to the music controller. On each
 * frame BeforeFrame lets everything due act and moves the listener, then AfterFrame polls the
 * controller for its reports. Status and Over only read what is already there: the last polled
 * state and the length fixed at construction.
 */
#include "scene_show.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "core/utf16.h"
#include "listener_path.h"

namespace ksound_play {

// Members are initialised in the order the class declares them, so SceneLength reads the filled
// scene member; played has been moved from by then.
SceneShow::SceneShow(Scene played, std::FILE* reports, std::function<void()> beforeReport)
    : scene(std::move(played)),
      length(SceneLength(scene)),
      reporter(reports, std::move(beforeReport)) {
  // Stable sorts: lines of the same time act in the order they were written.
  std::stable_sort(scene.effects.begin(), scene.effects.end(),
                   [](const SceneEffect& a, const SceneEffect& b) { return a.time < b.time; });
  std::stable_sort(scene.windowChanges.begin(), scene.windowChanges.end(),
                   [](const WindowChange& a, const WindowChange& b) { return a.time < b.time; });
  std::stable_sort(scene.volumeChanges.begin(), scene.volumeChanges.end(),
                   [](const VolumeChange& a, const VolumeChange& b) { return a.time < b.time; });
  // Filled after the sort so that effectPaths[i] belongs to scene.effects[i]: BeforeFrame indexes
  // both with nextEffect.
  for (const SceneEffect& effect : scene.effects)
    effectPaths.push_back(ksound::Utf8ToUtf16(effect.path));
}

void RegisterScene(const Scene& scene, IMusicControl* music) {
  // The scene reader has checked what the controller checks, so a refusal
  // means the two disagree: worth a word, not worth stopping for.
  auto refused = [](const char* what, int32_t id, int line) {
    std::fprintf(stderr, "ksound-play: the music controller refused %s %d (line %d)\n", what,
                 static_cast<int>(id), line);
  };
  // Curves go in before the tracks that name them by id, and tracks before the zones that list
  // them.
  for (const SceneCurve& curve : scene.curves)
    if (music->AddFadeCurve(curve.id, curve.steps.data(), curve.values.data(),
                            static_cast<int32_t>(curve.steps.size())) != 1)
      refused("curve", curve.id, curve.line);
  for (const SceneTrack& track : scene.tracks)
    if (music->AddMusic(track.id, ksound::Utf8ToUtf16(track.path).c_str(), track.fadeInCurve,
                        track.fadeOutCurve) != 1)
      refused("track", track.id, track.line);
  for (const SceneZone& zone : scene.zones)
    music->AddZone(zone.area, zone.x, zone.y, zone.radius, zone.weight, zone.tracks.data(),
                   static_cast<int32_t>(zone.tracks.size()));
}

void SceneShow::Start(SoundSession& session) {
  RegisterScene(scene, session.Music());
  // Also the volume a restore of the window returns to: without it the
  // sound system would bring the music back silent.
  session.Sound()->SetMusicVolume(scene.volume);
  reporter.Attach(session.Music());
}

// The three cursors only move forward, so seconds must not decrease from call to call. An event
// acts in the first frame at or after its time: with frames at 0.00, 0.02 and 0.04, an effect at
// 0.03 plays at 0.04. If several volume changes are due in one frame, all are applied and the last
// one stays.
void SceneShow::BeforeFrame(SoundSession& session, double seconds) {
  while (nextWindowChange < scene.windowChanges.size() &&
         scene.windowChanges[nextWindowChange].time <= seconds)
    session.SetMinimised(scene.windowChanges[nextWindowChange++].minimised);
  while (nextEffect < scene.effects.size() && scene.effects[nextEffect].time <= seconds) {
    const SceneEffect& effect = scene.effects[nextEffect];
    session.Sound()->PlaySound(effectPaths[nextEffect].c_str(), effect.pan, effect.volume, 0);
    ++nextEffect;
  }
  while (nextVolumeChange < scene.volumeChanges.size() &&
         scene.volumeChanges[nextVolumeChange].time <= seconds)
    session.Sound()->SetMusicVolume(scene.volumeChanges[nextVolumeChange++].volume);
  // The place depends on the time alone, so the listener needs no cursor.
  const ListenerPlace place = ListenerAt(scene.listener, seconds);
  session.Music()->SetPosition(place.area, place.x, place.y);
}

void SceneShow::AfterFrame(SoundSession& session, double seconds) {
  reporter.Poll(session.Music(), seconds);
}

std::string SceneShow::Status() const { return OneLine(StateKey(reporter.LastState())); }

bool SceneShow::Over(SoundSession&, double seconds) { return seconds >= length; }

}  // namespace ksound_play
