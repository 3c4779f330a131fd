#include "effects/wav_sound.h"

#include <cstring>
#include <new>

#include "core/current.h"
#include "core/diagnostics.h"
#include "effects/wav_file.h"

namespace ksound {

namespace {

// Software mixing, pan and volume control, and audible while the game window
// has no focus.
constexpr DWORD kVoiceFlags =
    DSBCAPS_LOCSOFTWARE | DSBCAPS_CTRLPAN | DSBCAPS_CTRLVOLUME | DSBCAPS_GLOBALFOCUS;

enum class Wanted { kFree, kPlaying };

// The lowest voice in the wanted state. A lost voice is neither: it is
// passed over until RecoverLostVoices brings it back.
int FindVoice(WavSound* sound, Wanted wanted) {
  if (sound == nullptr) return -1;
  for (int index = 0; index < WavSound::kVoices; ++index) {
    IDirectSoundBuffer* voice = sound->voices[index];
    if (voice == nullptr) continue;
    DWORD status = 0;
    // A voice whose status cannot be read is neither free nor playing: it is
    // passed over, so a play never restarts a voice that may be sounding and
    // a stop never reaches one that may not be.
    if (FAILED(voice->GetStatus(&status))) continue;
    if (status & DSBSTATUS_BUFFERLOST) continue;
    const bool playing = (status & DSBSTATUS_PLAYING) != 0;
    if (playing == (wanted == Wanted::kPlaying)) return index;
  }
  return WavSound::kNoVoice;
}

bool IsVoiceIndex(int index) { return index >= 0 && index < WavSound::kVoices; }

// Writes the samples of path into voice 0 again. A file that can no longer be
// read leaves silence there rather than what the lost buffer held.
bool WriteSamples(WavSound* sound, const KSoundPathChar* path) {
  IDirectSoundBuffer* first = sound->voices[0];
  if (first == nullptr) return false;
  void* region1 = nullptr;
  DWORD bytes1 = 0;
  void* region2 = nullptr;
  DWORD bytes2 = 0;
  if (FAILED(first->Lock(0, sound->dataBytes, &region1, &bytes1, &region2, &bytes2, 0)))
    return false;
  WavFile wav;
  bool readable = wav.Open(path) && wav.dataSize == sound->dataBytes;
  if (readable) {
    wav.Read(region1, bytes1);
    readable = !wav.readFailed;
  }
  if (!readable && region1 != nullptr) std::memset(region1, 0, bytes1);
  return SUCCEEDED(first->Unlock(region1, bytes1, region2, bytes2)) && readable;
}

void ReportRecoveryFailure(WavSound* sound, const char* format, const KSoundPathChar* path) {
  if (sound->recoveryFailureReported) return;
  sound->recoveryFailureReported = true;
  LogWithPath(format, path);
}

}  // namespace

int FindFreeVoice(WavSound* sound) { return FindVoice(sound, Wanted::kFree); }

int FindPlayingVoice(WavSound* sound) { return FindVoice(sound, Wanted::kPlaying); }

int WavSound::Load(const KSoundPathChar* path, WavSound* sound) {
  if (path == nullptr || path[0] == 0) return 0;
  IDirectSound* directSound = CurrentDirectSound();
  if (directSound == nullptr) {
    LogText("[Sound]\tWavSound::Load pDirectSound failed!\n");
    return 0;
  }
  // Held before the first voice exists, so that every voice created here is
  // released through the device it came from.
  directSound->AddRef();
  sound->device = directSound;

  WavFile wav;  // closed on every return below
  if (!wav.Open(path)) {
    LogWithPath("[Sound]\tWavSound::Open wav file failed %ls\n", path);
    return 0;
  }

  WAVEFORMATEX format = wav.GetPcmFormat();
  DSBUFFERDESC description = {};
  description.dwSize = sizeof(DSBUFFERDESC);
  description.dwFlags = kVoiceFlags;
  description.dwBufferBytes = wav.dataSize;
  description.lpwfxFormat = &format;
  // Sizes and formats DirectSound refuses (including a data size no file
  // could hold) fail here, before any memory is spent on them.
  IDirectSoundBuffer* first = nullptr;
  if (FAILED(directSound->CreateSoundBuffer(&description, &first, nullptr)) || first == nullptr) {
    LogWithPath("[Sound]\tWavSound::CreateSoundBuffer failed %ls\n", path);
    return 0;
  }
  sound->voices[0] = first;

  void* region1 = nullptr;
  DWORD bytes1 = 0;
  void* region2 = nullptr;
  DWORD bytes2 = 0;
  sound->dataBytes = wav.dataSize;
  if (FAILED(first->Lock(0, wav.dataSize, &region1, &bytes1, &region2, &bytes2, 0))) return 0;
  wav.Read(region1, bytes1);
  if (FAILED(first->Unlock(region1, bytes1, region2, bytes2))) return 0;
  if (wav.readFailed) {
    LogWithPath("[Sound]\tWavSound read error %ls\n", path);
    return 0;
  }

  for (int index = 1; index < kVoices; ++index) {
    IDirectSoundBuffer* duplicate = nullptr;
    if (SUCCEEDED(directSound->DuplicateSoundBuffer(first, &duplicate)))
      sound->voices[index] = duplicate;
  }
  return 1;
}

int WavSound::RecoverLostVoices(WavSound* sound, const KSoundPathChar* path) {
  if (sound == nullptr) return 0;
  bool restored = true;
  for (IDirectSoundBuffer* voice : sound->voices) {
    DWORD status = 0;
    if (voice == nullptr || FAILED(voice->GetStatus(&status))) continue;
    if ((status & DSBSTATUS_BUFFERLOST) == 0) continue;
    // The duplicates share voice 0's memory, so the samples are written once
    // every voice is back.
    sound->needsRefill = true;
    if (FAILED(voice->Restore())) restored = false;
  }
  if (!sound->needsRefill) return 1;
  if (!restored) {
    // Still lost (another program holds the device): tried again at the
    // next play.
    ReportRecoveryFailure(sound, "[Sound]\tWavSound buffer lost, Restore failed %ls\n", path);
    return 0;
  }
  if (!WriteSamples(sound, path)) {
    ReportRecoveryFailure(sound, "[Sound]\tWavSound buffer lost, refill failed %ls\n", path);
    return 0;
  }
  sound->needsRefill = false;
  sound->recoveryFailureReported = false;
  LogWithPath("[Sound]\tWavSound buffer lost, restored %ls\n", path);
  return 1;
}

void WavSound::Play(WavSound* sound, LONG pan, LONG volume, int loop) {
  const int index = FindFreeVoice(sound);
  if (!IsVoiceIndex(index)) return;
  IDirectSoundBuffer* voice = sound->voices[index];
  if (FAILED(voice->SetCurrentPosition(0))) {
    LogText("[Sound]\tWavSound::SetCurrentPosition failed!\n");
    return;
  }
  if (FAILED(voice->SetPan(pan))) {
    LogText("[Sound]\tWavSound::SetPan failed!\n");
    return;
  }
  if (FAILED(voice->SetVolume(volume))) {
    LogText("[Sound]\tWavSound::SetVolume failed!\n");
    return;
  }
  if (FAILED(voice->Play(0, 0, loop != 0 ? DSBPLAY_LOOPING : 0)))
    LogText("[Sound]\tWavSound::Play failed!\n");
}

void WavSound::StopFirstPlaying(WavSound* sound) {
  const int index = FindPlayingVoice(sound);
  if (IsVoiceIndex(index)) sound->voices[index]->Stop();
}

void WavSound::SetPlayingVolume(WavSound* sound, LONG volume) {
  const int index = FindPlayingVoice(sound);
  if (IsVoiceIndex(index)) sound->voices[index]->SetVolume(volume);
}

int LoadWavSound(const KSoundPathChar* path, WavSound** out) {
  WavSound* sound = new (std::nothrow) WavSound();
  if (sound == nullptr) return 0;
  if (WavSound::Load(path, sound)) {
    *out = sound;
    return 1;
  }
  if (path != nullptr && path[0] != 0) LogWithPath("[Sound]\tLoad wav failed %ls\n", path);
  FreeWavSound(sound);
  return 0;
}

void FreeWavSound(WavSound* sound) {
  if (sound == nullptr) return;
  // The sound's own reference keeps its device alive until the voices are
  // gone, so they are released whichever device is current now.
  for (int index = WavSound::kVoices - 1; index >= 0; --index) {
    if (sound->voices[index] != nullptr) {
      sound->voices[index]->Release();
      sound->voices[index] = nullptr;
    }
  }
  if (sound->device != nullptr) {
    sound->device->Release();
    sound->device = nullptr;
  }
  delete sound;
}

int WavSoundBusy(WavSound* sound) { return IsVoiceIndex(FindPlayingVoice(sound)) ? 1 : 0; }

}  // namespace ksound
