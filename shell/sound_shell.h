// KSoundShell: the sound-system object behind ISound. It owns the device, the
// table of loaded effects, one music player for PlayMusic and a reference to
// the background-music controller, and mutes music and new effects while the
// game window is minimised.
#pragma once

#include <cstdint>

#include "core/current.h"
#include "effects/sound_table.h"
#include "ksound/sound.h"
#include "music/kmp3_music.h"
#include "platform/platform.h"
#include "shell/sound_device.h"

namespace ksound {

class XMusicControl;

class KSoundShell final : public ISound {
 public:
  // Leaves controller null when the controller or the music player cannot
  // be created.
  KSoundShell();
  ~KSoundShell();
  KSoundShell(const KSoundShell&) = delete;
  KSoundShell& operator=(const KSoundShell&) = delete;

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

  // What CreateSound makes current: the host file system and the device.
  const SoundContext& Context() const { return context; }
  SoundDevice& Device() { return device; }
  XMusicControl* Controller() const { return controller; }
  KMp3Music& MusicPlayer() { return *musicPlayer; }

  // Attenuation of a music volume: v - 10000 limited to -10000..0.
  static LONG MusicAttenuation(int32_t volume);

 private:
  WavSound* LookupSound(const KSoundPathChar* path);
  // Closes the streams and empties the table of cached effects and failed loads.
  void ReleaseDeviceObjects();
  void Mute();
  void Restore();

  // The host file system from Init and the device's DirectSound object,
  // kept up to date as they change.
  SoundContext context;
  volatile LONG referenceCount;
  HWND window;
  // On the heap, so that it can outlive the sound system when its worker
  // could not be seen to end (DisposePlayer).
  OwnedPlayer<KMp3Music> musicPlayer;
  SoundTable soundTable;
  SoundDevice device;
  XMusicControl* controller;
  int32_t muted;
  int32_t musicVolume;
};

}  // namespace ksound
