#include <windows.h>

#include "core/thread_name.h"

namespace ksound {

// SetThreadDescription came with Windows 10 (1607): looked up, not imported,
// so that the DLL still loads on older systems, where threads stay unnamed.
void NameThisThread(const char* name) {
  typedef HRESULT(WINAPI * SetDescription)(HANDLE thread, PCWSTR description);
  const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  if (kernel == nullptr) return;
  const FARPROC found = GetProcAddress(kernel, "SetThreadDescription");
  if (found == nullptr) return;
  wchar_t wide[16];
  int length = 0;
  while (length < 15 && name[length] != 0) {
    wide[length] = static_cast<wchar_t>(static_cast<unsigned char>(name[length]));
    ++length;
  }
  wide[length] = 0;
  // Through a function type of no arguments, the sanctioned way between
  // function pointer types.
  const auto set = reinterpret_cast<SetDescription>(reinterpret_cast<void (*)()>(found));
  set(GetCurrentThread(), wide);
}

}  // namespace ksound
