// IKSoundDiagnostics: where the library's diagnostic lines go. Obtained from
// ISound with QueryInterface(IID_IKSoundDiagnostics).
//
// By default every line goes to standard output, as the library prints it.
// A game that keeps its own log (or whose C runtime is not the library's, so
// that it cannot redirect the library's standard output) sets a line
// callback instead: from then on each line goes to the callback and nothing
// to standard output, until SetLineCallback(nullptr, nullptr) gives the lines
// back to standard output.
//
// The setting is process-wide: it takes the lines of every sound system, of
// the one it was obtained from and of those created later, and it stays
// after they are released. It may be changed from any thread.
//
// The callback is called on whichever thread prints the line: the game's
// thread inside an ISound or IMusicControl call, or a music stream's worker
// thread while it reads and decodes. Lines reach it one at a time, never two
// at once, so it needs no lock of its own for what only it touches; a line
// waits for the one before it, so the callback must not wait for another
// thread that may print (the game's thread included). It may call
// SetLineCallback itself.
#pragma once

#include "ksound/com.h"

// {FD836BB7-29F6-45D4-9A5F-D199928F246F}
static const IID IID_IKSoundDiagnostics = {
    0xFD836BB7, 0x29F6, 0x45D4, {0x9A, 0x5F, 0xD1, 0x99, 0x92, 0x8F, 0x24, 0x6F}};

// Gets one diagnostic line exactly as it would be printed: UTF-8 (paths
// converted from UTF-16), with its tabs and its line end, or without one
// where the line has none ("[Music] Open '<path>' failed!"). The text is
// valid only during the call; user is the pointer given with the callback.
typedef void(KSOUND_CALLBACK* KSoundLineCallback)(const char* line, void* user);

struct IKSoundDiagnostics : public IUnknown {
  // QueryInterface answers IID_IKSoundDiagnostics with this interface and
  // any other identifier with E_NOTIMPL (0x80004001), leaving out untouched.
  // The object belongs to the process and is never freed: AddRef and Release
  // count the game's references on top of the process's own, and it may be
  // kept and used after the sound system it came from is released.

  // Sends every later line to callback, with user, or to standard output
  // again for a null callback. Once it returns, the callback it replaced is
  // called no more.
  virtual void KSOUND_STDCALL SetLineCallback(KSoundLineCallback callback, void* user) = 0;

 protected:
  ~IKSoundDiagnostics() = default;
};
