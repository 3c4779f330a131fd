/*
 * Owns one sound system and its music controller from Open until destruction. An Open that fails
 * part way leaves what it created in place, and the destructor releases it. A change of minimising
 * goes to the tap, if one is set, before the library.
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
  if (music != nullptr) music->Release();
  if (sound != nullptr) {
    sound->Release();
    // The minimised state is kept for g_windowTag, which sessions share, so it is cleared for the
    // next one.
    KSoundPortableSetWindowMinimised(TheWindow(), 0);
  }
}

bool SoundSession::Open(HostFileSystem* files, std::string& error) {
  sound = CreateSound();
  if (sound == nullptr) {
    error = "CreateSound failed";
    return false;
  }
  if (sound->Init(TheWindow(), files) != 1) {
    error = "the sound system found no sound output (Init failed)";
    return false;
  }
  void* controller = nullptr;
  if (sound->QueryInterface(IID_IMusicControl, &controller) != 0 || controller == nullptr) {
    error = "the sound system has no music controller";
    return false;
  }
  music = static_cast<IMusicControl*>(controller);
  return true;
}

void SoundSession::SetMinimised(bool minimised) {
  if (tap != nullptr) tap->WindowChanged(minimised);
  KSoundPortableSetWindowMinimised(TheWindow(), minimised ? 1 : 0);
}

}  // namespace ksound_play
