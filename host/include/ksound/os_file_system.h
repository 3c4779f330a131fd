// ksound_host: a HostFileSystem over the operating system's own files, the
// same class on every platform: POSIX files in the portable build, Win32
// files (CreateFileW, with the game's UTF-16 paths unchanged) in the Windows
// SDK. A game with its own archives writes its own HostFileSystem instead.
// The portable build adds the conversions between the operating system's
// UTF-8 paths and the library's UTF-16 ones.
//
// Link ksound::host (CMake) or ksound-host (pkg-config), or the SDK's
// lib/libksound_host.a with MinGW; it brings the library along.
#pragma once

#include <cstdint>

#include "ksound/diagnostics.h"
#include "ksound/host_file.h"

#if !defined(_WIN32)
#include <string>
#endif

// Paths are relative to the working directory or absolute, as the system's
// own file functions take them. The object must outlive the sound system it
// is given to (ISound::Init). Both operations may be called from any thread.
//
// A path it cannot open is said once, the first time, as one line
//   "[Host]\tCan't open <path>: <reason>\n"
// with the reason "no such file", "not a file" (a folder or a device), "no
// permission" or "error <system code>". The line goes to standard output,
// or to the callback given to SetLineCallback: give it the one given to
// IKSoundDiagnostics::SetLineCallback, and a misspelt effect shows in the
// game's log beside the library's own lines.
class OsFileSystem : public HostFileSystem {
 public:
  OsFileSystem();
  virtual ~OsFileSystem();
  OsFileSystem(const OsFileSystem&) = delete;
  OsFileSystem& operator=(const OsFileSystem&) = delete;

  // Opens a regular file for reading, or null when it is missing, not a
  // regular file or unreadable.
  HostFile* KSOUND_STDCALL OpenHostFile(const KSoundPathChar* path) override;
  // A number per distinct file (the same file under two names gives the same
  // token, so they share a cached effect), starting at 1; 0 when there is no
  // such regular file.
  uintptr_t KSOUND_STDCALL ResolveHostFile(const KSoundPathChar* path) override;

  // Where the file system's lines go from now on: callback (called on the
  // thread that asked for the file, with user), or standard output for a
  // null callback. May be called from any thread.
  void SetLineCallback(KSoundLineCallback callback, void* user);

 private:
  struct State;
  State* state;
};

#if !defined(_WIN32)
typedef std::basic_string<KSoundPathChar> KSoundString;

// The library's UTF-16 form of a UTF-8 text, such as a path from the command
// line or a configuration file: malformed bytes become U+FFFD.
KSoundString KSoundToUtf16(const std::string& utf8);
// The UTF-8 form of a library text (a path, a music report), for printing:
// unpaired surrogates become U+FFFD; null gives an empty string.
std::string KSoundToUtf8(const KSoundPathChar* text);
#endif
