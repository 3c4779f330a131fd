// The background-music controller behind IMusicControl: registered tracks,
// fade curves and zones, the listener's position, and the state machine that
// FrameUpdate steps once per frame.
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <vector>

#include "ksound/music_control.h"
#include "music/kmp3_music.h"

struct MusicEntry {
  int32_t musicId;
  KSoundPathChar path[64];
  int32_t fadeInCurveId;
  int32_t fadeOutCurveId;
};

struct MusicZone {
  int32_t areaId;
  int32_t x;
  int32_t y;
  int32_t radius;
  int32_t weight;
  int32_t trackCount;
  int32_t tracks[5];
};

struct FadePoint {
  int32_t step;
  int32_t value;
};
typedef std::vector<FadePoint> FadeCurve;

enum MusicState : int32_t { kStateStop = 0, kStateStarting = 1, kStatePlaying = 2, kStateStoping = 3 };

class XMusicControl : public IMusicControl {
 public:
  XMusicControl();
  ~XMusicControl() override;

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
  // Both master-volume fields (music volume, minimise) or the target alone
  // (restore), 0..10000.
  void SetMasterVolume(int32_t volume);
  void SetMasterVolumeTarget(int32_t volume);
  // Stops the stream and releases its buffer while the device still exists;
  // the sound system calls it before dropping its reference.
  void ClosePlayer();
};
