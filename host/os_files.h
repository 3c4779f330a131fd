// What OsFileSystem asks of the operating system, one source file per
// system (os_files_posix.cpp, os_files_win32.cpp; the build picks one).
//
// Nothing here or in os_file_system.cpp uses the C++ standard library or the
// C runtime beyond <cstddef> and <cstdint>, so that the Windows file system
// builds for either C++ ABI, MinGW's and Microsoft's, and links into a game
// whatever runtime it uses.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ksound/host_file.h"

namespace ksound {
namespace host {

// Why a path names no file the library can read.
struct OpenFailure {
  enum Reason {
    kNoSuchFile,
    kNotAFile,  // a folder or a device
    kNoPermission,
    kOther,  // the system's error code tells
  };
  Reason reason = kOther;
  uint32_t code = 0;
};

// A file's identity, the same for every name of it.
struct FileIdentity {
  uint64_t volume;
  uint64_t index;
};

// The identity of the regular file at path, or false with why not.
bool IdentifyFile(const KSoundPathChar* path, FileIdentity& identity, OpenFailure& failure);
// The regular file at path open for reading at its start, with one
// reference, or null with why not.
HostFile* OpenFile(const KSoundPathChar* path, OpenFailure& failure);

// Heap memory, with the C library's meanings; null when none is left.
void* AllocateMemory(size_t bytes);
void* ResizeMemory(void* memory, size_t bytes);
void FreeMemory(void* memory);

// A lock for calls from any thread; null when it cannot be made.
class Lock;
Lock* CreateLock();
void DestroyLock(Lock* lock);
void Acquire(Lock* lock);
void Release(Lock* lock);

// path as UTF-8 in memory from AllocateMemory (unpaired surrogates become
// U+FFFD), with size bytes before its terminator; null when out of memory.
char* PathToUtf8(const KSoundPathChar* path, size_t& size);
// Writes text to standard output at once (no buffering in between).
void WriteStandardOutput(const char* text, size_t size);

}  // namespace host
}  // namespace ksound
