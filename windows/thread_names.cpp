/*
 * Counts this process's threads with a given description by walking a thread snapshot and querying
 * each one.
 */
#include "thread_names.h"

#include <windows.h>
#include <tlhelp32.h>

int ThreadsNamed(const std::wstring& name) {
  typedef HRESULT(WINAPI * GetDescription)(HANDLE thread, PWSTR * description);
  const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  // Looked up at run time, because a static import would stop the program loading where kernel32
  // lacks the function.
  const FARPROC found =
      kernel != nullptr ? GetProcAddress(kernel, "GetThreadDescription") : nullptr;
  if (found == nullptr) return -1;
  const auto get = reinterpret_cast<GetDescription>(reinterpret_cast<void (*)()>(found));
  const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return -1;
  int count = 0;
  THREADENTRY32 entry;
  // Thread32First fails unless dwSize is set beforehand.
  entry.dwSize = sizeof entry;
  for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
    // The snapshot covers every process in the system, whatever process id is passed.
    if (entry.th32OwnerProcessID != GetCurrentProcessId()) continue;
    const HANDLE thread = OpenThread(THREAD_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ThreadID);
    // A thread that ended since the snapshot is skipped, not treated as an error.
    if (thread == nullptr) continue;
    PWSTR description = nullptr;
    if (SUCCEEDED(get(thread, &description)) && description != nullptr) {
      if (name == description) ++count;
      // GetThreadDescription allocates the string, and the caller must free it even when the name
      // differs.
      LocalFree(description);
    }
    CloseHandle(thread);
  }
  CloseHandle(snapshot);
  return count;
}
