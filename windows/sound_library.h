// ksound.dll loaded at run time, as the game loads it: LoadLibraryW and the
// one exported factory found by name.
#pragma once

#include <windows.h>

#include <string>

#include "ksound/sound.h"

class SoundLibrary {
 public:
  typedef ISound* (*CreateSoundFunction)();

  explicit SoundLibrary(const std::wstring& path);
  ~SoundLibrary();
  SoundLibrary(const SoundLibrary&) = delete;
  SoundLibrary& operator=(const SoundLibrary&) = delete;

  bool Loaded() const { return module != nullptr; }
  // Null when the DLL did not load or lacks the export.
  CreateSoundFunction Factory() const { return factory; }
  // GetLastError of the failed step, 0 when both succeeded.
  DWORD Error() const { return error; }

 private:
  HMODULE module = nullptr;
  CreateSoundFunction factory = nullptr;
  DWORD error = 0;
};

// The directory of the running program, without a trailing separator.
std::wstring ProgramDirectory();
