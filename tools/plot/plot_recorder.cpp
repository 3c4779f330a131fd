/*
 * Stands between the show and the real sound system and controller, passing calls on while noting
 * what the plot needs. The show calls two wrappers, sound and music, which share the recorder's
 * state through their owner. Calls made between two updates are stamped with the count of frames
 * finished so far. FrameUpdate then closes the frame: it stores the listener's position and, if
 * asked to, has the controller dump its state and zones, which come back through Receive. The
 * recorder holds the controller's one callback, so the show's own callback is kept aside and
 * called from there.
 */
#include "plot_recorder.h"

#include <utility>

#include "core/utf16.h"
#include "controller_reports.h"
#include "game_frames.h"

namespace ksound_play {

// The controller gets a pointer to this object as user data, so the recorder must stay at its
// address for as long as reports can arrive. The callback is installed even when frames are not
// asked for, because the show's reports pass through it too.
PlotRecorder::PlotRecorder(ISound* real, IMusicControl* realController, bool askEveryFrame,
                           std::function<double(const KSoundPathChar*)> effectLength)
    : realSound(real),
      realMusic(realController),
      askController(askEveryFrame),
      sound(*this),
      music(*this),
      voices(std::move(effectLength)) {
  record.controllerReported = askEveryFrame;
  realMusic->SetCallback(&PlotRecorder::Receive);
  realMusic->SetUserData(this);
}

// The time changes only when a frame is finished: 0 before the first FrameUpdate, and the same for
// calls made within one frame.
double PlotRecorder::Now() const { return ksound_tools::FrameSeconds(record.frameCount); }

// Leaves muted alone, as that follows at the next FrameUpdate. A sound played between the two is
// still judged by the old state.
void PlotRecorder::WindowChanged(bool nowMinimised) {
  minimised = nowMinimised;
  record.minimised.push_back(TimedValue{Now(), nowMinimised ? 1 : 0});
}

// The tests form one chain, so a play that is muted or silent does not reach voices.Play and takes
// up no voice there.
void PlotRecorder::RecordPlay(const KSoundPathChar* path, int32_t volume, int32_t loop) {
  EffectPlay play;
  play.time = Now();
  play.name = ksound::Utf16ToUtf8(path);
  // In the sound system's order: muted first, then the silent volume, then
  // the voices.
  if (muted)
    play.notHeardBecause = "the window was minimised";
  else if (volume <= -10000)
    play.notHeardBecause = "at the silent volume";
  else if (!voices.Play(path, play.time, loop != 0))
    play.notHeardBecause = "all eight voices were playing";
  play.heard = play.notHeardBecause.empty();
  record.effects.push_back(play);
}

void PlotRecorder::AfterFrameUpdate() {
  // FrameUpdate mutes or restores the sound system by the window.
  muted = minimised;
  // With no SetPosition since the last frame, the same position is stored again, which keeps one
  // entry for each frame.
  record.listener.push_back(position);
  if (askController) {
    // Receive fills these during the dumps, so they are cleared first; otherwise zones would pile
    // up from frame to frame.
    asked = ControllerFrame();
    askedZones.clear();
    askedCurrentZone = -1;
    // Marks the reports as the recorder's own, so that Receive keeps them from the show. This
    // relies on Dump making its callbacks before it returns.
    asking = true;
    realMusic->Dump(0);
    realMusic->Dump(1);
    asking = false;
    asked.currentZone = askedCurrentZone;
    // The first answer that has zones is kept, and later ones do not replace it.
    if (record.zones.empty()) record.zones = askedZones;
    record.frames.push_back(asked);
  }
  // Counted last, so that what was stored above has the index of the frame just finished.
  ++record.frameCount;
}

void KSOUND_CALLBACK PlotRecorder::Receive(int32_t kind, const void* data, void* self) {
  PlotRecorder* recorder = static_cast<PlotRecorder*>(self);
  if (recorder == nullptr) return;
  // Reports that the recorder did not ask for go to the show's callback, with the show's user
  // data, if it has set one.
  if (!recorder->asking) {
    if (recorder->showCallback != nullptr)
      recorder->showCallback(kind, data, recorder->showUserData);
    return;
  }
  if (data == nullptr) return;
  // The kind decides what data points to, so it must be tested before the cast.
  if (kind == kMusicReportState) {
    ParseStateReport(ksound_tools::StateReportText(data), recorder->asked);
  } else if (kind == kMusicReportZone) {
    const ZoneReport* report = static_cast<const ZoneReport*>(data);
    ReportedZone zone;
    zone.area = report->areaId;
    zone.x = report->x;
    zone.y = report->y;
    zone.radius = report->radius;
    zone.weight = report->weight;
    int playing = -1;
    zone.playlist = ParseZonePlaylist(ksound_tools::ZoneReportText(*report), playing);
    // The zone is added just below, so the present size is its index.
    if (playing >= 0) recorder->askedCurrentZone = static_cast<int>(recorder->askedZones.size());
    recorder->askedZones.push_back(zone);
  }
}

// --- the sound system, passed through ---

HRESULT KSOUND_STDCALL PlotRecorder::RecordingSound::QueryInterface(REFIID iid, void** out) {
  return owner.realSound->QueryInterface(iid, out);
}
// The counts are those of the real object. The wrapper is a member of the recorder and lives as
// long as it does, whatever the count.
ULONG KSOUND_STDCALL PlotRecorder::RecordingSound::AddRef() { return owner.realSound->AddRef(); }
ULONG KSOUND_STDCALL PlotRecorder::RecordingSound::Release() { return owner.realSound->Release(); }
int32_t KSOUND_STDCALL PlotRecorder::RecordingSound::Init(HWND window, HostFileSystem* fileSystem) {
  return owner.realSound->Init(window, fileSystem);
}
void KSOUND_STDCALL PlotRecorder::RecordingSound::PlaySound(const KSoundPathChar* path, int32_t pan,
                                                            int32_t volume, int32_t loop) {
  owner.RecordPlay(path, volume, loop);
  owner.realSound->PlaySound(path, pan, volume, loop);
}
// The voices are told as well, so that later plays are judged by what is still sounding.
void KSOUND_STDCALL PlotRecorder::RecordingSound::StopSound(const KSoundPathChar* path) {
  owner.voices.Stop(path, owner.Now());
  owner.realSound->StopSound(path);
}
void KSOUND_STDCALL PlotRecorder::RecordingSound::SetSoundVolume(const KSoundPathChar* path,
                                                                 int32_t volume) {
  owner.realSound->SetSoundVolume(path, volume);
}
int32_t KSOUND_STDCALL PlotRecorder::RecordingSound::IsSoundPlaying(const KSoundPathChar* path) {
  return owner.realSound->IsSoundPlaying(path);
}
void KSOUND_STDCALL PlotRecorder::RecordingSound::StopAllSounds() {
  owner.voices.StopAll(owner.Now());
  owner.realSound->StopAllSounds();
}
void KSOUND_STDCALL PlotRecorder::RecordingSound::PlayMusic(const KSoundPathChar* path,
                                                            int32_t loop) {
  owner.record.music.push_back(TimedName{owner.Now(), ksound::Utf16ToUtf8(path)});
  owner.realSound->PlayMusic(path, loop);
}
void KSOUND_STDCALL PlotRecorder::RecordingSound::StopMusic() {
  owner.record.music.push_back(TimedName{owner.Now(), ""});
  owner.realSound->StopMusic();
}
void KSOUND_STDCALL PlotRecorder::RecordingSound::SetMusicVolume(int32_t volume) {
  owner.record.musicVolume.push_back(TimedValue{owner.Now(), volume});
  owner.realSound->SetMusicVolume(volume);
}
// The real update comes first, so that the dumps in AfterFrameUpdate show the controller after
// this frame and not before it.
void KSOUND_STDCALL PlotRecorder::RecordingSound::FrameUpdate() {
  owner.realSound->FrameUpdate();
  owner.AfterFrameUpdate();
}

// --- the music controller, passed through ---

HRESULT KSOUND_STDCALL PlotRecorder::RecordingMusic::QueryInterface(REFIID iid, void** out) {
  return owner.realMusic->QueryInterface(iid, out);
}
ULONG KSOUND_STDCALL PlotRecorder::RecordingMusic::AddRef() { return owner.realMusic->AddRef(); }
ULONG KSOUND_STDCALL PlotRecorder::RecordingMusic::Release() { return owner.realMusic->Release(); }
int32_t KSOUND_STDCALL PlotRecorder::RecordingMusic::AddFadeCurve(int32_t curveId,
                                                                  const int32_t* steps,
                                                                  const int32_t* values,
                                                                  int32_t count) {
  return owner.realMusic->AddFadeCurve(curveId, steps, values, count);
}
int32_t KSOUND_STDCALL PlotRecorder::RecordingMusic::AddMusic(int32_t musicId,
                                                              const KSoundPathChar* path,
                                                              int32_t fadeInCurveId,
                                                              int32_t fadeOutCurveId) {
  return owner.realMusic->AddMusic(musicId, path, fadeInCurveId, fadeOutCurveId);
}
int32_t KSOUND_STDCALL PlotRecorder::RecordingMusic::AddZone(int32_t areaId, int32_t x, int32_t y,
                                                             int32_t radius, int32_t weight,
                                                             const int32_t* musicIds,
                                                             int32_t count) {
  return owner.realMusic->AddZone(areaId, x, y, radius, weight, musicIds, count);
}
void KSOUND_STDCALL PlotRecorder::RecordingMusic::Reset() { owner.realMusic->Reset(); }
// Only remembered here; AfterFrameUpdate puts it in the record, so of several calls within a frame
// the last one counts.
void KSOUND_STDCALL PlotRecorder::RecordingMusic::SetPosition(int32_t areaId, int32_t x,
                                                              int32_t y) {
  owner.position = ListenerFrame{areaId, x, y};
  owner.realMusic->SetPosition(areaId, x, y);
}
// Not passed on, because it would replace Receive in the controller and the recorder would get no
// more reports.
void KSOUND_STDCALL PlotRecorder::RecordingMusic::SetCallback(MusicReportCallback callback) {
  owner.showCallback = callback;
}
// Kept back for the same reason: Receive casts the controller's user data to a recorder, so
// another pointer there would break it.
void KSOUND_STDCALL PlotRecorder::RecordingMusic::SetUserData(void* userData) {
  owner.showUserData = userData;
}
// A dump requested by the show runs with asking false, so its reports reach the show's callback
// and leave the record untouched.
void KSOUND_STDCALL PlotRecorder::RecordingMusic::Dump(int32_t mode) {
  owner.realMusic->Dump(mode);
}

}  // namespace ksound_play
