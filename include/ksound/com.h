// COM-style plumbing shared by every ksound interface: the calling-convention
// macros, the path character type and, outside Windows, the few COM types the
// interfaces are written in.
#pragma once

#include <cstdint>

#if defined(_WIN32)
#include <unknwn.h>
#include <windows.h>
#endif

// Interface operations (KSOUND_STDCALL) and the report callback
// (KSOUND_CALLBACK) use the COM calling convention: __stdcall on 32-bit
// Windows, and empty (the platform's one convention) on 64-bit Windows and
// everywhere else. A game's own HostFileSystem, HostFile and
// MusicReportCallback must be declared with the same macros.
#if defined(_WIN32) && !defined(_WIN64)
#define KSOUND_STDCALL __stdcall
#define KSOUND_CALLBACK __stdcall
#else
#define KSOUND_STDCALL
#define KSOUND_CALLBACK
#endif

// Marks the functions the shared library exports (everything else is hidden).
#if defined(_WIN32)
#define KSOUND_EXPORT
#else
#define KSOUND_EXPORT __attribute__((visibility("default")))
#endif

// Paths are zero-terminated UTF-16: wchar_t on Windows, char16_t elsewhere.
// KSOUND_PATH("sfx/door.wav") is a path literal of that type, L"..." on
// Windows and u"..." elsewhere.
#if defined(_WIN32)
typedef wchar_t KSoundPathChar;
#define KSOUND_PATH(literal) L##literal
#else
typedef char16_t KSoundPathChar;
#define KSOUND_PATH(literal) u##literal
#endif

#if !defined(_WIN32)
// The subset of COM that the interfaces need, laid out as on Windows.
typedef int32_t HRESULT;
typedef uint32_t ULONG;
typedef void* HWND;

struct GUID {
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];
};
typedef GUID IID;
typedef const IID& REFIID;

inline bool operator==(const GUID& a, const GUID& b) {
  if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
  for (int i = 0; i < 8; ++i)
    if (a.Data4[i] != b.Data4[i]) return false;
  return true;
}
inline bool operator!=(const GUID& a, const GUID& b) { return !(a == b); }

struct IUnknown {
  virtual HRESULT KSOUND_STDCALL QueryInterface(REFIID iid, void** out) = 0;
  virtual ULONG KSOUND_STDCALL AddRef() = 0;
  virtual ULONG KSOUND_STDCALL Release() = 0;

 protected:
  ~IUnknown() = default;
};
#endif
