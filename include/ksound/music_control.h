// IMusicControl: location-driven background music. Obtained from ISound with
// QueryInterface(IID_IMusicControl) after ISound::Init; release it before the
// last ISound release.
//
// Threads: as ISound, any thread may call it (see sound.h); the report
// callback runs on the thread that calls Dump, inside Dump.
//
// Volumes here (fade curve values, the fade volume in reports) run 0
// (silent) to 10000 (full), linear in decibels as ISound::SetMusicVolume;
// what plays is master volume x fade volume / 10000, the master volume
// being the one set by SetMusicVolume (10000 until then, and again from a
// Reset until the next SetMusicVolume). A track is heard from the frame that
// opens it, so a fade-in is heard from its first step. Fade curves count
// steps in calls of ISound::FrameUpdate (one step per frame), not in
// milliseconds. Tracks are MP3 files as ISound::PlayMusic takes them, played
// on the controller's own stream, beside PlayMusic's.
#pragma once

#include <cstdint>

#include "ksound/com.h"

// {399D2586-935D-469C-8A01-D5C009922818}
static const IID IID_IMusicControl = {
    0x399D2586, 0x935D, 0x469C, {0x8A, 0x01, 0xD5, 0xC0, 0x09, 0x92, 0x28, 0x18}};

// Report kinds passed as the first argument of a MusicReportCallback.
enum MusicReportKind : int32_t {
  // data is a zero-terminated UTF-16 text of at most 127 characters:
  // "State -> <state>\nMusicFile -> <path>\nVolume -> <fade volume>", the
  // state being one of
  //   "Stop"      no zone holds the listener; no track plays
  //   "Starting"  a track was opened and fades in along its fade-in curve
  //   "Playing"   the track plays; the zone and the track's end are watched
  //               (a track that failed to open passes through "Starting"
  //               and "Playing" too, and the next update moves on)
  //   "Stoping"   the track fades out along its fade-out curve (the
  //               library's spelling, which reports have always used)
  kMusicReportState = 0,
  // data is a ZoneReport.
  kMusicReportZone = 1,
};

// One zone as Dump(1) reports it.
struct ZoneReport {
  int32_t areaId;
  int32_t x;
  int32_t y;
  int32_t radius;
  int32_t weight;
  // "Weight(<weight>)\n" then one line per registered playlist entry:
  // "<position>,<path> <marker>\n", the marker "Playing ..." on the current
  // zone's entry at the playlist index (also while its track failed to open
  // or has ended), empty otherwise.
  KSoundPathChar text[1024];
};

// Called synchronously from inside Dump, on the thread that called Dump. The
// data is valid only during the call; userData is the pointer given to
// SetUserData.
// The callback may make any ISound or IMusicControl call but Dump, which is
// refused there with the line "[Music] Dump called from inside a report,
// ignored". The reports still to come of the same Dump(1) follow what the
// call changed: after SetCallback or SetUserData the later zones go to the
// new callback (none after SetCallback(nullptr)) or carry the new pointer,
// after Reset no zone follows, and a zone added is reported from the next
// Dump on. A last Release of the controller there destroys it once Dump
// returns. The library's lock is not held while the callback runs, so calls
// of other threads go on meanwhile; a callback may wait for them.
typedef void(KSOUND_CALLBACK* MusicReportCallback)(int32_t kind, const void* data, void* userData);

struct IMusicControl : public IUnknown {
  // QueryInterface always answers E_NOTIMPL (0x80004001); AddRef and Release
  // count references, and the last Release destroys the controller.

  // Registers fade curve curveId: count points (steps[i], values[i]); the
  // first step must be 0 and steps must rise strictly. Returns 1 when
  // accepted, 0 for a known id or points out of order (the points before the
  // offending one stay registered). count <= 0 registers an empty curve.
  virtual int32_t KSOUND_STDCALL AddFadeCurve(int32_t curveId, const int32_t* steps,
                                              const int32_t* values, int32_t count) = 0;
  // Registers track musicId with its file path (at most 63 UTF-16 units) and
  // the curves used to fade it in and out. Returns 1, or 0 for a known id, a
  // null path or a longer path (refused, not shortened: it would name another
  // file).
  virtual int32_t KSOUND_STDCALL AddMusic(int32_t musicId, const KSoundPathChar* path,
                                          int32_t fadeInCurveId, int32_t fadeOutCurveId) = 0;
  // Adds a zone of area areaId centred at (x, y): radius 0 covers the whole
  // area, otherwise an ellipse reaching radius/2 along x and radius along y.
  // The heaviest zone containing the listener plays (negative weights never
  // do). musicIds holds a playlist of up to five track ids. Returns 1.
  virtual int32_t KSOUND_STDCALL AddZone(int32_t areaId, int32_t x, int32_t y, int32_t radius,
                                         int32_t weight, const int32_t* musicIds,
                                         int32_t count) = 0;
  // Drops every track and zone, stops the music, forgets the listener's
  // position, the callback and the user data, and sets the fade and master
  // volumes to 10000 (full, whatever SetMusicVolume set: call it again after
  // a Reset); fade curves stay registered. While the game's window is
  // minimised the master volume stays 0 instead, and the restore brings the
  // music volume back along the ramp.
  virtual void KSOUND_STDCALL Reset() = 0;
  // The listener's position, read by the next FrameUpdate. Area id 0 means
  // "no position": nothing starts.
  virtual void KSOUND_STDCALL SetPosition(int32_t areaId, int32_t x, int32_t y) = 0;
  // The callback that Dump reports through, or null.
  virtual void KSOUND_STDCALL SetCallback(MusicReportCallback callback) = 0;
  // The pointer handed back to the callback as its last argument.
  virtual void KSOUND_STDCALL SetUserData(void* userData) = 0;
  // Mode 0 reports the state, the current file and the fade volume (kind 0);
  // mode 1 reports every zone (kind 1, one call per zone). Other modes, or no
  // callback, report nothing.
  virtual void KSOUND_STDCALL Dump(int32_t mode) = 0;

 protected:
  // Not for delete: the last Release frees the controller.
  ~IMusicControl() = default;
};
