// ISound: the sound system of the game client, created by CreateSound.
//
// Effect volumes are DirectSound attenuations in hundredths of a decibel,
// 0 (full) to -10000 (silent); pans run -10000 (left) to 10000 (right).
// Music volume runs 0 (silent) to 10000 (full), linear in decibels.
// Results: 1 for success, 0 for failure. Every call is made on the game's
// thread, except AddRef and Release, which may come from any thread.
#pragma once

#include <cstdint>

#include "ksound/com.h"
#include "ksound/host_file.h"
#include "ksound/music_control.h"

#if defined(_WIN32)
#pragma push_macro("PlaySound")
#undef PlaySound
#endif

// {757B47F5-AA51-49B3-9A8D-22BF5E4FD28A}
static const IID IID_ISound = {
    0x757B47F5, 0xAA51, 0x49B3, {0x9A, 0x8D, 0x22, 0xBF, 0x5E, 0x4F, 0xD2, 0x8A}};

struct ISound : public IUnknown {
  // QueryInterface answers IID_ISound with the sound system and
  // IID_IMusicControl with the music controller (one more reference on the
  // controller); any other identifier gives E_NOTIMPL (0x80004001).

  // Opens sound output for window and reads every file through fileSystem,
  // which must outlive the sound system. Returns 1, or 0 (null arguments, no
  // sound device). A second Init replaces the device.
  virtual int32_t KSOUND_STDCALL Init(HWND window, HostFileSystem* fileSystem) = 0;
  // Plays the WAV effect at path (loaded on first use; up to eight at once)
  // with pan and volume, looping while loop is non-zero. Ignored while the
  // window is minimised; a volume of -10000 or less loads but plays nothing.
  virtual void KSOUND_STDCALL PlaySound(const KSoundPathChar* path, int32_t pan, int32_t volume,
                                        int32_t loop) = 0;
  // Stops the lowest-numbered playing voice of the effect.
  virtual void KSOUND_STDCALL StopSound(const KSoundPathChar* path) = 0;
  // Sets the volume of the lowest-numbered playing voice of the effect.
  virtual void KSOUND_STDCALL SetSoundVolume(const KSoundPathChar* path, int32_t volume) = 0;
  // 1 while any voice of the effect plays, else 0.
  virtual int32_t KSOUND_STDCALL IsSoundPlaying(const KSoundPathChar* path) = 0;
  // Stops the lowest-numbered playing voice of every loaded effect.
  virtual void KSOUND_STDCALL StopAllSounds() = 0;
  // Streams the MP3 file at path, once (loop 0) or repeated; replaces any
  // music that plays.
  virtual void KSOUND_STDCALL PlayMusic(const KSoundPathChar* path, int32_t loop) = 0;
  // Stops the music started by PlayMusic.
  virtual void KSOUND_STDCALL StopMusic() = 0;
  // Music volume 0..10000 (values outside are limited), for PlayMusic's
  // music and as the controller's master volume; takes effect at once.
  virtual void KSOUND_STDCALL SetMusicVolume(int32_t volume) = 0;
  // Once per frame: steps the music controller, and mutes music and new
  // effects while the window is minimised.
  virtual void KSOUND_STDCALL FrameUpdate() = 0;

  virtual ~ISound() = default;
};

#if defined(_WIN32)
#pragma pop_macro("PlaySound")
#endif

// The library's one entry point: a new sound system with one reference.
extern "C" KSOUND_EXPORT ISound* CreateSound();
