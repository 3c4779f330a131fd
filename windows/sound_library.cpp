/*
 * Loads the DLL and looks up its factory, keeping the error code of whichever step fails, and
 * finds the program's own directory.
 */
#include "sound_library.h"

SoundLibrary::SoundLibrary(const std::wstring& path) {
  module = LoadLibraryW(path.c_str());
  if (module == nullptr) {
    error = GetLastError();
    return;
  }
  // GetProcAddress hands back a generic function pointer; the export is
  // known to have this type.
  factory = reinterpret_cast<CreateSoundFunction>(
      reinterpret_cast<void*>(GetProcAddress(module, "CreateSound")));
  if (factory == nullptr) error = GetLastError();
}

// FreeLibrary can unmap the DLL's code, so objects made by the factory must be released first.
SoundLibrary::~SoundLibrary() {
  if (module != nullptr) FreeLibrary(module);
}

std::wstring ProgramDirectory() {
  wchar_t path[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring directory(path, length);
  const size_t separator = directory.find_last_of(L"\\/");
  return separator == std::wstring::npos ? std::wstring(L".") : directory.substr(0, separator);
}
