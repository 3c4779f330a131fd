// A HostFileSystem over the ordinary file system, for tools and tests. Paths
// are UTF-16 as the library passes them, converted to UTF-8 for the OS.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <utility>

#include "ksound/host_file.h"

class OsFileSystem : public HostFileSystem {
 public:
  OsFileSystem() = default;
  // Opens the file for reading, or null when it is missing or unreadable.
  HostFile* KSOUND_STDCALL OpenHostFile(const KSoundPathChar* path) override;
  // A number per distinct file (same device and inode, same token), starting
  // at 1; 0 when the file does not exist.
  uintptr_t KSOUND_STDCALL ResolveHostFile(const KSoundPathChar* path) override;

  virtual ~OsFileSystem() = default;

 private:
  std::mutex tokensLock;
  std::map<std::pair<uint64_t, uint64_t>, uintptr_t> tokens;
};
