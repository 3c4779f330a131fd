// The Win32 kernel objects, interlocked operations, clock and window query
// that the library uses, for the portable build.
#pragma once

#include "platform/portable/win32_types.h"

constexpr DWORD INFINITE = 0xFFFFFFFF;
constexpr DWORD WAIT_OBJECT_0 = 0x00000000;
constexpr DWORD WAIT_ABANDONED = 0x00000080;
constexpr DWORD WAIT_TIMEOUT = 0x00000102;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFF;
constexpr DWORD MAXIMUM_WAIT_OBJECTS = 64;

HANDLE CreateEventW(LPSECURITY_ATTRIBUTES attributes, BOOL manualReset, BOOL initialState,
                    LPCWSTR name);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);
// Events are signalled or not; a thread handle is signalled once its thread
// has ended. With the manual output, the timeout of a thread started by
// _beginthreadex runs on the virtual clock (it ends when KSoundPortableAdvance
// reaches it); other threads' timeouts are real time.
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);
DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds);
BOOL CloseHandle(HANDLE handle);

// Starts a thread running start(argument) with the given stack size (0 for the
// default) and returns its handle, or 0.
uintptr_t _beginthreadex(void* security, unsigned stackSize, unsigned (*start)(void*),
                         void* argument, unsigned initFlag, unsigned* threadId);

LONG InterlockedIncrement(volatile LONG* value);
LONG InterlockedDecrement(volatile LONG* value);

// Milliseconds since an arbitrary start, wrapping at 2^32. In manual output
// mode it moves only with KSoundPortableAdvance.
DWORD timeGetTime();

// What KSoundPortableSetWindowMinimised last said of window.
BOOL IsIconic(HWND window);

// Always real time: a pause to let other threads run, not a span of the
// host's clock.
void Sleep(DWORD milliseconds);

// A lock with the semantics of the Win32 critical section: blocking, owned by
// one thread at a time and re-entrant for that thread. Nothing is allocated:
// the lock lives in the record. Initialise before use, delete after the last.
struct CRITICAL_SECTION {
  alignas(8) unsigned char storage[64];
};
typedef CRITICAL_SECTION* LPCRITICAL_SECTION;
void InitializeCriticalSection(LPCRITICAL_SECTION section);
void EnterCriticalSection(LPCRITICAL_SECTION section);
void LeaveCriticalSection(LPCRITICAL_SECTION section);
void DeleteCriticalSection(LPCRITICAL_SECTION section);
