// The game's file system as ksound-play gives it to the library: ordinary
// files, with relative paths taken from one folder (the scene's), so that a
// scene names its tracks as a game does, by short relative paths.
#pragma once

#include <string>

#include "ksound/os_file_system.h"
#include "ksound/host_file.h"

namespace ksound_play {

class FolderFileSystem final : public HostFileSystem {
 public:
  // utf8Folder: "" for the working directory.
  explicit FolderFileSystem(std::string utf8Folder);
  virtual ~FolderFileSystem() = default;

  HostFile* KSOUND_STDCALL OpenHostFile(const KSoundPathChar* path) override;
  uintptr_t KSOUND_STDCALL ResolveHostFile(const KSoundPathChar* path) override;

  // The UTF-8 path of the file that path names.
  std::string Locate(const std::string& path) const;

 private:
  std::u16string InFolder(const KSoundPathChar* path) const;

  std::u16string folder;  // empty, or ending with '/'
  OsFileSystem files;
};

// The folder part of path ("" when it has none), with its final '/'.
std::string FolderOf(const std::string& path);

}  // namespace ksound_play
