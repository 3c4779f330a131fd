// Records a run for its plot: stands between the show and the sound system,
// passing every call on unchanged and noting what the plot needs, and asks
// the controller for its reports after every frame.
#pragma once

#include <functional>

#include "effect_voices.h"
#include "ksound/ksound.h"
#include "plot_record.h"

namespace ksound_play {

class PlotRecorder {
 public:
  // askEveryFrame: ask the controller for its reports after every frame
  // (a scene drives it; plain music leaves it idle). effectLength: how long
  // an effect plays, in seconds, for whether a play finds a free voice.
  PlotRecorder(ISound* real, IMusicControl* realController, bool askEveryFrame,
               std::function<double(const KSoundPathChar*)> effectLength);
  ~PlotRecorder() = default;
  PlotRecorder(const PlotRecorder&) = delete;
  PlotRecorder& operator=(const PlotRecorder&) = delete;

  // The sound system and its controller for the show to call.
  ISound* Sound() { return &sound; }
  IMusicControl* Music() { return &music; }
  void WindowChanged(bool minimised);

  PlotRecord& Record() { return record; }

 private:
  // The frame the show's next calls belong to.
  double Now() const;
  void AfterFrameUpdate();
  void RecordPlay(const KSoundPathChar* path, int32_t volume, int32_t loop);
  static void KSOUND_CALLBACK Receive(int32_t kind, const void* data, void* self);

  class RecordingSound final : public ISound {
   public:
    explicit RecordingSound(PlotRecorder& recorder) : owner(recorder) {}
    HRESULT KSOUND_STDCALL QueryInterface(REFIID iid, void** out) override;
    ULONG KSOUND_STDCALL AddRef() override;
    ULONG KSOUND_STDCALL Release() override;
    int32_t KSOUND_STDCALL Init(HWND window, HostFileSystem* fileSystem) override;
    void KSOUND_STDCALL PlaySound(const KSoundPathChar* path, int32_t pan, int32_t volume,
                                  int32_t loop) override;
    void KSOUND_STDCALL StopSound(const KSoundPathChar* path) override;
    void KSOUND_STDCALL SetSoundVolume(const KSoundPathChar* path, int32_t volume) override;
    int32_t KSOUND_STDCALL IsSoundPlaying(const KSoundPathChar* path) override;
    void KSOUND_STDCALL StopAllSounds() override;
    void KSOUND_STDCALL PlayMusic(const KSoundPathChar* path, int32_t loop) override;
    void KSOUND_STDCALL StopMusic() override;
    void KSOUND_STDCALL SetMusicVolume(int32_t volume) override;
    void KSOUND_STDCALL FrameUpdate() override;

   private:
    PlotRecorder& owner;
  };

  class RecordingMusic final : public IMusicControl {
   public:
    explicit RecordingMusic(PlotRecorder& recorder) : owner(recorder) {}
    HRESULT KSOUND_STDCALL QueryInterface(REFIID iid, void** out) override;
    ULONG KSOUND_STDCALL AddRef() override;
    ULONG KSOUND_STDCALL Release() override;
    int32_t KSOUND_STDCALL AddFadeCurve(int32_t curveId, const int32_t* steps,
                                        const int32_t* values, int32_t count) override;
    int32_t KSOUND_STDCALL AddMusic(int32_t musicId, const KSoundPathChar* path,
                                    int32_t fadeInCurveId, int32_t fadeOutCurveId) override;
    int32_t KSOUND_STDCALL AddZone(int32_t areaId, int32_t x, int32_t y, int32_t radius,
                                   int32_t weight, const int32_t* musicIds, int32_t count) override;
    void KSOUND_STDCALL Reset() override;
    void KSOUND_STDCALL SetPosition(int32_t areaId, int32_t x, int32_t y) override;
    // The show's callback gets every report the show asks for; the recorder
    // keeps the controller's one callback slot for itself.
    void KSOUND_STDCALL SetCallback(MusicReportCallback callback) override;
    void KSOUND_STDCALL SetUserData(void* userData) override;
    void KSOUND_STDCALL Dump(int32_t mode) override;

   private:
    PlotRecorder& owner;
  };

  ISound* realSound;
  IMusicControl* realMusic;
  bool askController;
  RecordingSound sound;
  RecordingMusic music;
  MusicReportCallback showCallback = nullptr;
  void* showUserData = nullptr;
  bool asking = false;  // the reports come from the recorder's own Dump
  ListenerFrame position;
  EffectVoices voices;
  bool minimised = false;  // as the show last set the window
  bool muted = false;      // as the sound system saw it at the last FrameUpdate
  ControllerFrame asked;
  std::vector<ReportedZone> askedZones;
  int askedCurrentZone = -1;
  PlotRecord record;
};

}  // namespace ksound_play
