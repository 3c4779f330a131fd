// What every scenario of the test host works with: the sound system as the
// game holds it, the window, the file system, the checks and the timeline.
#pragma once

#include <functional>

#include "asset_file_system.h"
#include "checks.h"
#include "ksound/sound.h"
#include "test_window.h"
#include "timeline.h"

struct HostSession {
  ISound* sound;
  TestWindow& window;
  AssetFileSystem& files;
  Checks& checks;
  Timeline& timeline;

  // Runs frames at 60 per second, as a game loop does: messages, then the
  // library's per-frame update, then perFrame (if any). Stops early when
  // perFrame returns false; returns the number of frames run.
  int RunFrames(int count, const std::function<bool()>& perFrame = nullptr);
  int RunSeconds(double seconds, const std::function<bool()>& perFrame = nullptr) {
    return RunFrames(static_cast<int>(seconds * 60.0 + 0.5), perFrame);
  }
};

// Effects: one WAV file, played out, eight voices, stopping and refusing.
void CheckEffects(HostSession& session);
// The sound system's own music: once, looped, its volume, minimise and restore.
void CheckMusic(HostSession& session);
// The music controller reached by interface query.
void CheckController(HostSession& session);
// The library's and the file system's lines in the game's log, then on
// standard output again.
void CheckDiagnostics(HostSession& session);
// A second Init while effects and music of the first device are held, then
// the sound system released before the controller. Releases the sound system.
void CheckSecondInit(HostSession& session);

// The effects and the music the scenarios play, relative to the asset root:
// 16-bit stereo and 8-bit mono effects, a track to play once, and one that
// repeats with next to no gap.
extern const wchar_t kEffectPath[];
extern const wchar_t kNarrowEffectPath[];
extern const wchar_t kMusicPath[];
extern const wchar_t kLoopedMusicPath[];
