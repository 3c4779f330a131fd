// ksound_host: a HostFileSystem over the ordinary file system, and the
// conversions between the operating system's UTF-8 paths and the library's
// UTF-16 ones. For the portable build (Linux and other POSIX systems); a game
// with its own archives writes its own HostFileSystem instead.
//
// Link ksound::host (CMake) or ksound-host (pkg-config); it brings the
// library along.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "ksound/host_file.h"

// Paths are relative to the working directory or absolute, as fopen takes
// them. The object must outlive the sound system it is given to (ISound::Init).
// Files are opened on the game's thread and read on the music worker threads;
// both operations may be called from any thread.
class OsFileSystem : public HostFileSystem {
 public:
  OsFileSystem() = default;
  // Opens a regular file for reading, or null when it is missing, not a
  // regular file or unreadable.
  HostFile* KSOUND_STDCALL OpenHostFile(const KSoundPathChar* path) override;
  // A number per distinct file (same device and inode, same token, so two
  // names of one file share a cached effect), starting at 1; 0 when the file
  // does not exist.
  uintptr_t KSOUND_STDCALL ResolveHostFile(const KSoundPathChar* path) override;

  virtual ~OsFileSystem() = default;

 private:
  std::mutex tokensLock;
  std::map<std::pair<uint64_t, uint64_t>, uintptr_t> tokens;
};

typedef std::basic_string<KSoundPathChar> KSoundString;

// The library's UTF-16 form of a UTF-8 text, such as a path from the command
// line or a configuration file: malformed bytes become U+FFFD.
KSoundString KSoundToUtf16(const std::string& utf8);
// The UTF-8 form of a library text (a path, a music report), for printing:
// unpaired surrogates become U+FFFD; null gives an empty string.
std::string KSoundToUtf8(const KSoundPathChar* text);
