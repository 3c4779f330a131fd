/*
 * Opens the sound system in three steps (create, initialise, query the controller) and releases it
 * in the destructor. A failed Open leaves what it got so far in the members, and the destructor
 * tests each one for null.
 */
#include "sound_session.h"

namespace ksound_play {
namespace {

// Any non-null handle serves as the game window: on this platform IsIconic
// reports what KSoundPortableSetWindowMinimised said for it.
int g_windowTag;
HWND TheWindow() { return static_cast<HWND>(&g_windowTag); }

}  // namespace

SoundSession::~SoundSession() {
  if (music_ != nullptr) music_->Release();
  if (sound_ != nullptr) {
    sound_->Release();
    // The window tag is shared by all sessions, so a minimised state left behind would carry over
    // to the next one.
    KSoundPortableSetWindowMinimised(TheWindow(), 0);
  }
}

bool SoundSession::Open(HostFileSystem* files, std::string& error) {
  sound_ = CreateSound();
  if (sound_ == nullptr) {
    error = "CreateSound failed";
    return false;
  }
  if (sound_->Init(TheWindow(), files) != 1) {
    error = "the sound system found no sound output (Init failed)";
    return false;
  }
  void* music = nullptr;
  if (sound_->QueryInterface(IID_IMusicControl, &music) != 0 || music == nullptr) {
    error = "the sound system has no music controller";
    return false;
  }
  music_ = static_cast<IMusicControl*>(music);
  return true;
}

void SoundSession::SetMinimised(bool minimised) {
  // The tap hears of the change before the window state itself is switched.
  if (tap_ != nullptr) tap_->WindowChanged(minimised);
  KSoundPortableSetWindowMinimised(TheWindow(), minimised ? 1 : 0);
}

}  // namespace ksound_play
