/*
 * Records a run of the show while passing its calls on to the real sound system and music
 * controller. Two inner objects take the place of those interfaces; they forward each call and
 * note effects, music, volumes and the listener's position. FrameUpdate drives the recording: once
 * the real update is done, the position is stored, the controller is asked for its state and
 * zones, and the frame count, which is the recorder's clock, moves on. The controller's callback
 * is held by the recorder, which hands the show the reports it did not ask for itself.
 */
#include "plot_recorder.h"

#include "core/utf16.h"
#include "dump_reporter.h"
#include "frame_clock.h"

namespace ksound_play {

// music is used here even when askController is false, so it must not be null.
PlotRecorder::PlotRecorder(ISound* sound, IMusicControl* music, bool askController)
    : realSound_(sound),
      realMusic_(music),
      askController_(askController),
      sound_(*this),
      music_(*this) {
  record_.controllerReported = askController;
  // Receive casts the user data back to the recorder, so the recorder must stay alive while the
  // controller may still report.
  realMusic_->SetCallback(&PlotRecorder::Receive);
  realMusic_->SetUserData(this);
}

// Time counts finished frames, not the wall clock. All events between two updates carry the same
// time, and those before the first update carry that of frame 0.
double PlotRecorder::Now() const { return FrameSeconds(record_.frameCount); }

void PlotRecorder::WindowChanged(bool minimised) {
  record_.minimised.push_back(TimedValue{Now(), minimised ? 1 : 0});
}

// Adds one entry per frame to the listener list and, when asking, to the frames, so that one index
// means the same frame in both. The count goes up last: until then it is the index of the frame
// being stored. If the show did not move the listener, the previous position is stored again.
void PlotRecorder::AfterFrameUpdate() {
  record_.listener.push_back(position_);
  if (askController_) {
    asked_ = ControllerFrame();
    askedZones_.clear();
    askedCurrentZone_ = -1;
    // While this is set, Receive keeps the reports and the show sees none of them. It relies on
    // the controller reporting before Dump returns.
    asking_ = true;
    realMusic_->Dump(0);
    realMusic_->Dump(1);
    asking_ = false;
    // Known only now, since the zone reports tell which zone is playing.
    asked_.currentZone = askedCurrentZone_;
    // The zones are taken from the first frame that reports some and then stay as they are. Each
    // frame's currentZone is an index into this list, which holds as long as the controller
    // reports the zones in the same order.
    if (record_.zones.empty()) record_.zones = askedZones_;
    record_.frames.push_back(asked_);
  }
  ++record_.frameCount;
}

void KSOUND_CALLBACK PlotRecorder::Receive(int32_t kind, const void* data, void* self) {
  PlotRecorder* recorder = static_cast<PlotRecorder*>(self);
  if (recorder == nullptr) return;
  // Outside the recorder's own question a report belongs to the show: it goes on unchanged, null
  // data included, with the user data the show had set.
  if (!recorder->asking_) {
    if (recorder->showCallback_ != nullptr)
      recorder->showCallback_(kind, data, recorder->showUserData_);
    return;
  }
  if (data == nullptr) return;
  if (kind == kMusicReportState) {
    ParseStateReport(StateReportText(data), recorder->asked_);
  } else if (kind == kMusicReportZone) {
    const ZoneReport* report = static_cast<const ZoneReport*>(data);
    ReportedZone zone;
    zone.area = report->areaId;
    zone.x = report->x;
    zone.y = report->y;
    zone.radius = report->radius;
    zone.weight = report->weight;
    int playing = -1;
    zone.playlist = ParseZonePlaylist(ZoneReportText(*report), playing);
    // The size before the push is the index this zone is about to get: with two zones stored, it
    // is 2. If no zone reports a playing entry, the -1 from AfterFrameUpdate stays.
    if (playing >= 0) recorder->askedCurrentZone_ = static_cast<int>(recorder->askedZones_.size());
    recorder->askedZones_.push_back(zone);
  }
}

// --- the sound system, passed through ---

HRESULT KSOUND_STDCALL PlotRecorder::RecordingSound::QueryInterface(REFIID iid, void** out) {
  return owner_.realSound_->QueryInterface(iid, out);
}
// References are counted on the real object. This wrapper is part of the recorder and does not end
// with the last Release.
ULONG KSOUND_STDCALL PlotRecorder::RecordingSound::AddRef() { return owner_.realSound_->AddRef(); }
ULONG KSOUND_STDCALL PlotRecorder::RecordingSound::Release() {
  return owner_.realSound_->Release();
}
int32_t KSOUND_STDCALL PlotRecorder::RecordingSound::Init(HWND window, HostFileSystem* fileSystem) {
  return owner_.realSound_->Init(window, fileSystem);
}
void KSOUND_STDCALL PlotRecorder::RecordingSound::PlaySound(const KSoundPathChar* path, int32_t pan,
                                                            int32_t volume, int32_t loop) {
  owner_.record_.effects.push_back(TimedName{owner_.Now(), ksound::Utf16ToUtf8(path)});
  owner_.realSound_->PlaySound(path, pan, volume, loop);
}
void KSOUND_STDCALL PlotRecorder::RecordingSound::StopSound(const KSoundPathChar* path) {
  owner_.realSound_->StopSound(path);
}
void KSOUND_STDCALL PlotRecorder::RecordingSound::SetSoundVolume(const KSoundPathChar* path,
                                                                 int32_t volume) {
  owner_.realSound_->SetSoundVolume(path, volume);
}
int32_t KSOUND_STDCALL PlotRecorder::RecordingSound::IsSoundPlaying(const KSoundPathChar* path) {
  return owner_.realSound_->IsSoundPlaying(path);
}
void KSOUND_STDCALL PlotRecorder::RecordingSound::StopAllSounds() {
  owner_.realSound_->StopAllSounds();
}
void KSOUND_STDCALL PlotRecorder::RecordingSound::PlayMusic(const KSoundPathChar* path,
                                                            int32_t loop) {
  owner_.record_.music.push_back(TimedName{owner_.Now(), ksound::Utf16ToUtf8(path)});
  owner_.realSound_->PlayMusic(path, loop);
}
void KSOUND_STDCALL PlotRecorder::RecordingSound::StopMusic() {
  // An empty name marks a stop; the timeline ends the track's band there.
  owner_.record_.music.push_back(TimedName{owner_.Now(), ""});
  owner_.realSound_->StopMusic();
}
void KSOUND_STDCALL PlotRecorder::RecordingSound::SetMusicVolume(int32_t volume) {
  owner_.record_.musicVolume.push_back(TimedValue{owner_.Now(), volume});
  owner_.realSound_->SetMusicVolume(volume);
}
void KSOUND_STDCALL PlotRecorder::RecordingSound::FrameUpdate() {
  // The real update has to come first, so that the controller is asked about the state after this
  // frame.
  owner_.realSound_->FrameUpdate();
  owner_.AfterFrameUpdate();
}

// --- the music controller, passed through ---

HRESULT KSOUND_STDCALL PlotRecorder::RecordingMusic::QueryInterface(REFIID iid, void** out) {
  return owner_.realMusic_->QueryInterface(iid, out);
}
ULONG KSOUND_STDCALL PlotRecorder::RecordingMusic::AddRef() { return owner_.realMusic_->AddRef(); }
ULONG KSOUND_STDCALL PlotRecorder::RecordingMusic::Release() {
  return owner_.realMusic_->Release();
}
int32_t KSOUND_STDCALL PlotRecorder::RecordingMusic::AddFadeCurve(int32_t curveId,
                                                                  const int32_t* steps,
                                                                  const int32_t* values,
                                                                  int32_t count) {
  return owner_.realMusic_->AddFadeCurve(curveId, steps, values, count);
}
int32_t KSOUND_STDCALL PlotRecorder::RecordingMusic::AddMusic(int32_t musicId,
                                                              const KSoundPathChar* path,
                                                              int32_t fadeInCurveId,
                                                              int32_t fadeOutCurveId) {
  return owner_.realMusic_->AddMusic(musicId, path, fadeInCurveId, fadeOutCurveId);
}
int32_t KSOUND_STDCALL PlotRecorder::RecordingMusic::AddZone(int32_t areaId, int32_t x, int32_t y,
                                                             int32_t radius, int32_t weight,
                                                             const int32_t* musicIds,
                                                             int32_t count) {
  return owner_.realMusic_->AddZone(areaId, x, y, radius, weight, musicIds, count);
}
void KSOUND_STDCALL PlotRecorder::RecordingMusic::Reset() { owner_.realMusic_->Reset(); }
void KSOUND_STDCALL PlotRecorder::RecordingMusic::SetPosition(int32_t areaId, int32_t x,
                                                              int32_t y) {
  // Only remembered here and stored by AfterFrameUpdate: of several positions set within a frame,
  // the last one counts.
  owner_.position_ = ListenerFrame{areaId, x, y};
  owner_.realMusic_->SetPosition(areaId, x, y);
}
// Kept for Receive and not passed on, as that would replace the recorder's own callback in the
// controller.
void KSOUND_STDCALL PlotRecorder::RecordingMusic::SetCallback(MusicReportCallback callback) {
  owner_.showCallback_ = callback;
}
void KSOUND_STDCALL PlotRecorder::RecordingMusic::SetUserData(void* userData) {
  owner_.showUserData_ = userData;
}
void KSOUND_STDCALL PlotRecorder::RecordingMusic::Dump(int32_t mode) {
  owner_.realMusic_->Dump(mode);
}

}  // namespace ksound_play
