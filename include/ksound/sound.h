// ISound: the sound system of the game client, created by CreateSound.
//
// Threads: ISound and IMusicControl may be called from any thread. The calls
// take turns: each holds one lock of the library while it runs (it costs
// about 15 ns a call when no other thread calls; with four threads calling
// at once a call takes 50 to 80 ns, the waiting included:
// bench/bench_call_lock), so a call of another thread waits at most as long
// as the call running takes (PlayMusic reads the start of its file, an
// effect's first use reads all of it). AddRef and Release need no lock. The
// library runs one worker thread of its own per music stream, which reads
// that stream's file through the HostFile and never waits for a call. A
// call that stops, starts or closes a stream (StopMusic, PlayMusic, a second
// Init, the last Release, IMusicControl::Reset, a FrameUpdate in which the
// controller stops or opens a track) waits for that worker's refill in
// progress, its HostFile Read included: a Read that takes 300 ms can hold
// StopMusic for as long, so a Read must not wait for a thread that is
// calling the library. The report callback may call the library
// (music_control.h says how); the game's HostFileSystem and HostFile must
// not: they are called in the middle of a call.
//
// Units:
// - Effect volume (PlaySound, SetSoundVolume): DirectSound attenuation in
//   hundredths of a decibel, 0 (full) down to -10000 (silent, -100 dB).
// - Effect pan (PlaySound): DirectSound pan, -10000 (left only) through 0
//   (centre, both sides full) to 10000 (right only); the side turned away is
//   attenuated by |pan| hundredths of a decibel.
// - Music volume (SetMusicVolume) and the music controller's volumes: 0
//   (silent) to 10000 (full), linear in decibels: volume v plays at
//   (v - 10000) hundredths of a decibel, so 9400 is -6 dB (half the
//   amplitude), 9000 -10 dB and 5000 -50 dB, nearly silent.
// The two scales differ by 10000. From a linear slider s in 0..1 (1 full,
// 0.5 half the amplitude, which is -6 dB):
//   int32_t effectVolume = s > 0.00001 ? (int32_t)std::lround(2000 * std::log10(s)) : -10000;
//   int32_t musicVolume = effectVolume + 10000;
// A PlaySound volume above 0 or pan outside -10000..10000 is refused by the
// sound buffer: the call prints "[Sound]\tWavSound::SetVolume failed!" (or
// SetPan) and plays nothing. A SetSoundVolume volume outside -10000..0 is
// refused silently: the voice keeps the volume it had.
// Results: 1 for success, 0 for failure; nothing is thrown. Most failures
// are also written to standard output (or to the game's callback, see
// ksound/diagnostics.h) as one line: "[Sound]\t..." from the
// sound system, the effects and the players, "[Music] ..." from the music
// controller, and a few without a prefix ("DirectSoundCreate8 failed
// 0x..."). Two end without a line end, so the next output follows on the
// same line: "[Music] Open '<path>' failed!" and "Mp3Music bad sync in mp3
// file".
//
// Effect files (PlaySound and the other effect calls) are WAV files in
// exactly this layout, all numbers little-endian:
//   "RIFF", 4-byte size (ignored), "WAVE",
//   "fmt ", 4-byte size n of at most 18, then n bytes of WAVEFORMATEX:
//     format tag 1 (PCM): 1 or 2 channels, 8-bit unsigned or 16-bit signed
//       samples, a block align of channels x bytes per sample, 100 to
//       200000 samples per second;
//     format tag 0x11 (IMA ADPCM): decoded as stereo, so any channel count
//       but 1 (0 and 4 load, as stereo), with an 18-byte or shorter format
//       chunk (the common 20-byte one, which sox and ffmpeg write, is
//       refused), 4-bit samples in blocks of the block-align size, which
//       must be 8 bytes and a multiple of 8 (the two channels' headers, then
//       8-byte pairs of groups);
//   optionally one chunk of exactly 4 content bytes (such as "fact"),
//   "data", 4-byte size (4 to 0x0FFFFFFF), the samples. For IMA ADPCM the
//   data size counts the decoded 16-bit stereo PCM bytes, not the
//   compressed ones.
// Any other layout fails to load: a LIST chunk (ffmpeg writes one unless
// given -fflags +bitexact), "fmt " not first, mono IMA ADPCM. A file that
// fails to load stays cached as failed and is not read again until the cache
// is dropped: by a second Init (also one that then fails to create its
// device), or by the sweep of effects idle for 100 s once more than 256
// are cached.
//
// Music files (PlayMusic, IMusicControl::AddMusic) are MPEG audio Layer III:
// MPEG-1 (32, 44.1, 48 kHz), MPEG-2 (16, 22.05, 24 kHz) or MPEG 2.5 (8,
// 11.025, 12 kHz), mono or stereo, at any bit rate the header gives (free
// format, which gives none, is refused). The file must begin with a frame
// header: an ID3v2 tag or anything else in front of the first frame makes it
// fail to open ("[Sound]\tMp3Music decode head fail ..."); ffmpeg writes one
// unless given -id3v2_version 0, lame does not by default. Every whole frame
// is played, each by its own header, in the format of the first: the music
// ends where the file ends, quietly also at a last frame that the end of the
// file cuts short (not played), at an ID3v1 tag or at fewer bytes than a
// frame; it ends at bytes that are no frame, or at a frame of another
// version, layer, sampling rate or channel count, with "Mp3Music bad sync in
// mp3 file". The encoder's tag frame (Xing or Info, which lame and ffmpeg
// write first) is not played, and where it holds LAME's padding counts the
// encoder's silence before the first sample and after the last is trimmed:
// a track starts, ends and loops with its own samples.
//
// The portable build's ksound-asset tool says whether a file keeps to these
// layouts and why not (ksound-asset check FILE), and rewrites one into them
// (ksound-asset fix IN OUT).
//
// Paths are zero-terminated UTF-16 KSoundPathChar strings, handed unchanged
// to the game's HostFileSystem; PlayMusic takes paths of up to 259 units.
#pragma once

#include <cstdint>

#include "ksound/com.h"
#include "ksound/diagnostics.h"
#include "ksound/host_file.h"
#include "ksound/music_control.h"

#if defined(_WIN32)
// mmsystem.h makes PlaySound a macro for PlaySoundW (or PlaySoundA). It is
// included here, before the interface, so that the macro renames this
// declaration as it renames every call, whichever of <windows.h> and this
// header a game includes first. The slot stays the same; only the name the
// compiler sees changes.
#include <mmsystem.h>
#endif

// {757B47F5-AA51-49B3-9A8D-22BF5E4FD28A}
static const IID IID_ISound = {
    0x757B47F5, 0xAA51, 0x49B3, {0x9A, 0x8D, 0x22, 0xBF, 0x5E, 0x4F, 0xD2, 0x8A}};

struct ISound : public IUnknown {
  // QueryInterface answers IID_ISound with the sound system,
  // IID_IMusicControl with the music controller (one more reference on the
  // controller) and IID_IKSoundDiagnostics with the process's diagnostics
  // (ksound/diagnostics.h); any other identifier gives E_NOTIMPL
  // (0x80004001) and leaves out untouched. The last Release stops all sound and frees everything;
  // release an IMusicControl obtained from it first.

  // Opens sound output for window and reads every file through fileSystem,
  // which must outlive the sound system. Returns 1, or 0 (null arguments, no
  // sound device). Nothing plays before a successful Init.
  // A second Init replaces the device: the music of PlayMusic stops (call
  // PlayMusic again), the music controller's track stops and the controller
  // carries on as when a track ends, and every cached effect is dropped, its
  // voices silenced; effects load again on the new device at their next use.
  // Volumes set so far are kept.
  // A failed Init keeps the window and file system it was given before
  // failing. Refused for its arguments, it keeps the device of an earlier
  // Init and what plays on it; after Init(window, nullptr), though, no
  // effect or music file opens until an Init succeeds, and the effects
  // loaded before are out of reach: a looping one plays on, StopSound and
  // the other calls by path no longer find it (StopAllSounds still stops
  // it). Failing at the device, it has already released the earlier device,
  // every cached effect and both music streams.
  virtual int32_t KSOUND_STDCALL Init(HWND window, HostFileSystem* fileSystem) = 0;
  // Plays the WAV effect at path with pan and volume (units above), looping
  // while loop is non-zero. The file is loaded on first use and kept. Each
  // effect has eight voices: the lowest one not playing is used, and a call
  // while all eight play is not heard. Ignored while the window is
  // minimised; a volume of -10000 or less loads but plays nothing.
  // An effect whose buffers were lost (another program took the sound card)
  // is restored and its file read again at its next PlaySound, with the line
  // "[Sound]\tWavSound buffer lost, restored <path>"; while that fails it
  // plays nothing, says why once, and is tried again at each PlaySound.
  virtual void KSOUND_STDCALL PlaySound(const KSoundPathChar* path, int32_t pan, int32_t volume,
                                        int32_t loop) = 0;
  // Stops the lowest-numbered playing voice of the effect (one voice a call).
  virtual void KSOUND_STDCALL StopSound(const KSoundPathChar* path) = 0;
  // Sets the volume (attenuation, as PlaySound) of the lowest-numbered
  // playing voice of the effect.
  virtual void KSOUND_STDCALL SetSoundVolume(const KSoundPathChar* path, int32_t volume) = 0;
  // 1 while any voice of the effect plays, else 0.
  virtual int32_t KSOUND_STDCALL IsSoundPlaying(const KSoundPathChar* path) = 0;
  // Stops the lowest-numbered playing voice of every loaded effect.
  virtual void KSOUND_STDCALL StopAllSounds() = 0;
  // Streams the MP3 file at path, once (loop 0) or repeated; replaces any
  // music that PlayMusic started. The music is heard from its first sample
  // on, at once: the player's worker decodes the first second before its
  // buffer starts. Repeated, the track goes on from its start with nothing
  // between the repetitions; played once, it stops 0.1 s after its last
  // sample, in silence. Any of the sampling rates plays at its own pitch:
  // the mix resamples it to the output's rate (DirectSound's on Windows;
  // in the portable build the output's, ksound/portable.h).
  // A file that cannot be opened or decoded prints "[Sound]\tCan't open mp3
  // file <path>" after the player's own line; a stream that cannot start
  // (its buffer, events, notifications or thread) prints only the line of
  // the step that failed ("[Sound]\tMusic : Create thread failed", ...).
  // While another program holds the sound card the music's buffer is lost
  // and silent; the next FrameUpdate restores it ("[Sound]\tMusic : stream
  // buffer lost, restored") and the music goes on. Refills that cannot lock
  // the buffer twice in a row silence it until one can ("[Sound]\tMusic :
  // Lock failed, the music is silent until it works again"), rather than
  // replay what it held.
  virtual void KSOUND_STDCALL PlayMusic(const KSoundPathChar* path, int32_t loop) = 0;
  // Stops the music started by PlayMusic (the controller's is not touched).
  virtual void KSOUND_STDCALL StopMusic() = 0;
  // Music volume 0..10000 (values outside are limited), for PlayMusic's
  // music and as the controller's master volume; takes effect at once, also
  // while minimised.
  // The music volume starts at 10000, full: music plays at full until the
  // first SetMusicVolume, and a minimise and restore brings it back at full.
  virtual void KSOUND_STDCALL SetMusicVolume(int32_t volume) = 0;
  // Once per frame: steps the music controller (its fades count frames),
  // and while the window is minimised mutes all music and refuses new
  // effects (effects already playing go on); restoring brings the music
  // back (the controller's along its volume ramp). While minimised nothing
  // that starts is heard: a new PlayMusic, the controller's next track,
  // IMusicControl::Reset (which puts the master volume back to full only
  // while the window is not minimised); only SetMusicVolume is heard at once.
  virtual void KSOUND_STDCALL FrameUpdate() = 0;

 protected:
  // Not for delete: the last Release frees the sound system.
  ~ISound() = default;
};

// The library's one entry point: a new sound system with one reference, or
// null. One sound system at a time: a second CreateSound takes over the
// process-wide state of the first.
extern "C" KSOUND_EXPORT ISound* CreateSound();
