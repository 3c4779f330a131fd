// The game's side of file access, over ordinary Win32 files below one root
// directory: paths given by the library are relative to it.
#pragma once

#include <windows.h>

#include <map>
#include <string>
#include <tuple>

#include "ksound/host_file.h"

class Win32FileSystem final : public HostFileSystem {
 public:
  explicit Win32FileSystem(const std::wstring& root);
  Win32FileSystem(const Win32FileSystem&) = delete;
  Win32FileSystem& operator=(const Win32FileSystem&) = delete;

  HostFile* KSOUND_STDCALL OpenHostFile(const KSoundPathChar* path) override;
  // The token is a small number given to each distinct file (volume and file
  // index) on first sight, so links and differently spelt paths of one file
  // share it.
  uintptr_t KSOUND_STDCALL ResolveHostFile(const KSoundPathChar* path) override;

  // Files opened by the library and not yet released.
  LONG OpenFiles() const { return openFiles; }
  LONG FilesOpened() const { return filesOpened; }

 private:
  std::wstring FullPath(const KSoundPathChar* path) const;

  typedef std::tuple<DWORD, DWORD, DWORD> FileIdentity;  // volume, index high, index low
  std::wstring root;
  std::map<FileIdentity, uintptr_t> tokens;
  volatile LONG openFiles = 0;
  volatile LONG filesOpened = 0;
};
