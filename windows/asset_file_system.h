// The game's side of file access in the test host: the SDK's OsFileSystem
// below one asset directory (the library's paths are relative to it), with
// the files the library holds open counted.
#pragma once

#include <windows.h>

#include <string>

#include "ksound/host_file.h"
#include "ksound/os_file_system.h"

class AssetFileSystem final : public HostFileSystem {
 public:
  explicit AssetFileSystem(const std::wstring& root);
  AssetFileSystem(const AssetFileSystem&) = delete;
  AssetFileSystem& operator=(const AssetFileSystem&) = delete;

  HostFile* KSOUND_STDCALL OpenHostFile(const KSoundPathChar* path) override;
  uintptr_t KSOUND_STDCALL ResolveHostFile(const KSoundPathChar* path) override;

  // The file system's own lines (a path it cannot open).
  void SetLineCallback(KSoundLineCallback callback, void* user) {
    files.SetLineCallback(callback, user);
  }
  // The path the library's path names, as the file system reports it.
  std::wstring FullPath(const KSoundPathChar* path) const;

  // Files opened by the library and not yet released.
  LONG OpenFiles() const { return openFiles; }
  LONG FilesOpened() const { return filesOpened; }

 private:
  std::wstring root;
  OsFileSystem files;
  volatile LONG openFiles = 0;
  volatile LONG filesOpened = 0;
};
