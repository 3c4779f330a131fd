#include "shell/sound_shell.h"

#include <new>

#include "control/music_controller.h"
#include "core/call_lock.h"
#include "core/current.h"
#include "core/diagnostics.h"
#include "core/volume.h"
#include "effects/wav_sound.h"
#include "shell/sound_diagnostics.h"

namespace ksound {

LONG KSoundShell::MusicAttenuation(int32_t volume) { return AttenuationOf(volume); }

KSoundShell::KSoundShell()
    : referenceCount(0),
      window(nullptr),
      musicPlayer(new (std::nothrow) KMp3Music()),
      controller(nullptr),
      muted(0),
      // What is heard before any SetMusicVolume: full, so that a restore
      // without one brings the music back.
      musicVolume(10000) {
  MakeDeviceCurrent(&context);
  if (musicPlayer == nullptr) return;
  controller = new (std::nothrow) XMusicControl();
  if (controller == nullptr) return;
  controller->AddRef();
  if (controller->Player() == nullptr) {
    controller->Release();
    controller = nullptr;
  }
}

KSoundShell::~KSoundShell() {
  CallLock lock;
  // Closed and freed, or kept with its stream when its worker could not be
  // seen to end.
  musicPlayer.reset();
  soundTable.Clear();
  if (controller != nullptr) {
    // A game may still hold the controller: its stream goes while the device
    // that owns the buffer still exists.
    controller->ClosePlayer();
    controller->Release();
    controller = nullptr;
  }
  device.ReleaseDevice();
  context.directSound = nullptr;
  ForgetContext(&context);
}

HRESULT KSOUND_STDCALL KSoundShell::QueryInterface(REFIID iid, void** out) {
  CallLock lock;
  if (iid == IID_ISound) {
    *out = static_cast<ISound*>(this);
    AddRef();
    return S_OK;
  }
  if (iid == IID_IMusicControl && controller != nullptr) {
    *out = static_cast<IMusicControl*>(controller);
    controller->AddRef();
    return S_OK;
  }
  if (iid == IID_IKSoundDiagnostics) return ProcessDiagnostics()->QueryInterface(iid, out);
  return E_NOTIMPL;
}

ULONG KSOUND_STDCALL KSoundShell::AddRef() {
  return static_cast<ULONG>(InterlockedIncrement(&referenceCount));
}

ULONG KSOUND_STDCALL KSoundShell::Release() {
  // The count is kept in a local because the object no longer exists after the delete. It starts
  // at 0, so the creator must call AddRef before a Release can balance it.
  const LONG count = InterlockedDecrement(&referenceCount);
  if (count == 0) delete this;
  return static_cast<ULONG>(count);
}

int32_t KSOUND_STDCALL KSoundShell::Init(HWND newWindow, HostFileSystem* fileSystem) {
  CallLock lock;
  window = newWindow;
  if (window == nullptr) {
    LogText("[Sound]\tint args error.\n");
    return 0;
  }
  context.hostFileSystem = fileSystem;
  if (fileSystem == nullptr) {
    LogText("[Sound]\tint args error.\n");
    return 0;
  }
  // Also when no device is held: a failed Init before this one may have left
  // failed loads in the table, which would otherwise keep those effects
  // silent on the device created now.
  ReleaseDeviceObjects();
  const int created = device.CreateDevice(window);
  // Also after a failure: a device whose cooperative level was refused is
  // still held, and still the one buffers are created on.
  context.directSound = device.device;
  if (!created) return 0;
  soundTable.InstallOperations(LoadWavSound, FreeWavSound, WavSoundBusy);
  return 1;
}

void KSoundShell::ReleaseDeviceObjects() {
  // Cached effects and open streams belong to the old device (they hold it
  // until they go), and failed loads were failures on it: everything loads
  // again on the new device at its next use.
  musicPlayer->Close();
  if (controller != nullptr) controller->ClosePlayer();
  soundTable.Clear();
}

WavSound* KSoundShell::LookupSound(const KSoundPathChar* path) {
  uintptr_t token = 0;
  int32_t hint = 0;
  return soundTable.Lookup(path, token, hint);
}

void KSOUND_STDCALL KSoundShell::PlaySound(const KSoundPathChar* path, int32_t pan, int32_t volume,
                                           int32_t loop) {
  CallLock lock;
  if (muted == 1) return;
  WavSound* sound = LookupSound(path);
  if (sound != nullptr && volume > -10000 && WavSound::RecoverLostVoices(sound, path))
    WavSound::Play(sound, pan, volume, loop);
}

void KSOUND_STDCALL KSoundShell::StopSound(const KSoundPathChar* path) {
  CallLock lock;
  WavSound* sound = LookupSound(path);
  if (sound != nullptr) WavSound::StopFirstPlaying(sound);
}

void KSOUND_STDCALL KSoundShell::SetSoundVolume(const KSoundPathChar* path, int32_t volume) {
  CallLock lock;
  WavSound* sound = LookupSound(path);
  if (sound != nullptr) WavSound::SetPlayingVolume(sound, volume);
}

int32_t KSOUND_STDCALL KSoundShell::IsSoundPlaying(const KSoundPathChar* path) {
  CallLock lock;
  return WavSoundBusy(LookupSound(path));
}

void KSOUND_STDCALL KSoundShell::StopAllSounds() {
  CallLock lock;
  soundTable.StopAll();
}

void KSOUND_STDCALL KSoundShell::PlayMusic(const KSoundPathChar* path, int32_t loop) {
  CallLock lock;
  if (musicPlayer->Open(path)) {
    musicPlayer->Play(loop);
  } else if (path != nullptr && path[0] != 0 && !musicPlayer->StreamFailed()) {
    // A stream that could not start has said why; the file is not to blame.
    LogWithPath("[Sound]\tCan't open mp3 file %ls\n", path);
  }
}

void KSOUND_STDCALL KSoundShell::StopMusic() {
  CallLock lock;
  musicPlayer->Stop();
}

void KSOUND_STDCALL KSoundShell::SetMusicVolume(int32_t volume) {
  CallLock lock;
  musicVolume = volume;
  musicPlayer->SetVolume(MusicAttenuation(volume));
  if (controller != nullptr) {
    controller->SetMasterVolume(LimitVolume(volume));
    controller->ApplyVolume();
  }
}

void KSOUND_STDCALL KSoundShell::FrameUpdate() {
  CallLock lock;
  musicPlayer->RestoreIfLost();
  if (controller != nullptr) controller->Update();
  if (muted == 1) {
    if (!IsIconic(window)) Restore();
  } else if (IsIconic(window)) {
    Mute();
  }
}

void KSoundShell::Mute() {
  musicPlayer->SetVolume(-10000);
  if (controller != nullptr) {
    controller->SetMasterVolume(0);
    controller->SetMuted(true);
    controller->ApplyVolume();
  }
  muted = 1;
}

void KSoundShell::Restore() {
  musicPlayer->SetVolume(MusicAttenuation(musicVolume));
  if (controller != nullptr) {
    controller->SetMuted(false);
    controller->SetMasterVolumeTarget(LimitVolume(musicVolume));
    controller->ApplyVolume();
  }
  muted = 0;
}

}  // namespace ksound
