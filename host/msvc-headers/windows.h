// The part of the Win32 API that ksound's headers, its file system and the
// SDK's check program use, declared for a program built for Microsoft's ABI
// (clang for an MSVC target) on a machine without Microsoft's SDK. Written
// from the API's documentation: types, constants and kernel32 functions
// only. The Windows build compiles the file system with it for Microsoft's
// linker (lib/ksound_host.lib), and scripts/check-windows-sdk.sh a program
// against the SDK.
#pragma once

#include <stddef.h>
#include <stdint.h>

#if defined(_M_IX86)
// 32-bit x86 has several calling conventions, and kernel32 expects __stdcall, where the called
// function pops its arguments. The convention is also part of the linked name: CreateFileW has 7
// arguments of 4 bytes, so the linker looks for _CreateFileW@28. Other targets have one convention
// for these functions, so the macro is empty there.
#define WINAPI __stdcall
#else
#define WINAPI
#endif
// extern "C" keeps C++ mangling out of the names, so that they match kernel32's import library.
#define WINBASEAPI extern "C" __declspec(dllimport)

typedef int BOOL;
// long is 32 bits wide for Microsoft's targets, 64-bit ones included, which is what makes LONG,
// DWORD and HRESULT the size the system expects.
typedef long LONG;
typedef unsigned long ULONG;
typedef unsigned long DWORD;
typedef long HRESULT;
typedef void* HANDLE;
typedef HANDLE HWND;
typedef wchar_t WCHAR;
typedef const wchar_t* LPCWSTR;
typedef wchar_t* LPWSTR;
typedef const char* LPCSTR;
typedef char* LPSTR;
typedef void* LPVOID;
typedef const void* LPCVOID;
typedef DWORD* LPDWORD;
typedef LONG* PLONG;
typedef unsigned int UINT;
typedef size_t SIZE_T;

#define TRUE 1
#define FALSE 0
#define S_OK ((HRESULT)0)
#define E_NOTIMPL ((HRESULT)0x80004001L)
#define E_NOINTERFACE ((HRESULT)0x80004002L)
// The sign bit of an HRESULT marks failure: E_NOTIMPL, 0x80004001, is negative as a 32-bit long,
// so FAILED holds for it, while S_OK is 0 and succeeds.
#define SUCCEEDED(result) ((HRESULT)(result) >= 0)
#define FAILED(result) ((HRESULT)(result) < 0)

#define ERROR_FILE_NOT_FOUND 2L
#define ERROR_PATH_NOT_FOUND 3L
#define ERROR_ACCESS_DENIED 5L
#define ERROR_NOT_ENOUGH_MEMORY 8L
#define ERROR_SHARING_VIOLATION 32L
#define ERROR_BAD_NETPATH 53L
#define ERROR_INVALID_NAME 123L
#define ERROR_FILENAME_EXCED_RANGE 206L

// Going through intptr_t widens -1 to the full pointer size before it becomes a handle.
#define INVALID_HANDLE_VALUE ((HANDLE)(intptr_t)-1)
#define INVALID_FILE_ATTRIBUTES ((DWORD)-1)
#define INVALID_SET_FILE_POINTER ((DWORD)-1)
#define GENERIC_READ 0x80000000UL
#define GENERIC_WRITE 0x40000000UL
#define FILE_SHARE_READ 0x1
#define FILE_SHARE_WRITE 0x2
#define FILE_SHARE_DELETE 0x4
#define CREATE_ALWAYS 2
#define OPEN_EXISTING 3
#define FILE_ATTRIBUTE_DIRECTORY 0x10
#define FILE_ATTRIBUTE_NORMAL 0x80
#define FILE_BEGIN 0
#define FILE_CURRENT 1
#define FILE_TYPE_DISK 0x1
// The cast wraps -11 to 0xFFFFFFF5, the unsigned form in which GetStdHandle takes it.
#define STD_OUTPUT_HANDLE ((DWORD)-11)
#define CP_UTF8 65001

typedef struct _FILETIME {
  DWORD dwLowDateTime;
  DWORD dwHighDateTime;
} FILETIME;

// The system fills this in by offset, so the order and sizes of the fields must stay. FILETIME is
// two 32-bit halves, which leaves no padding after dwFileAttributes: 4 + 3 * 8 + 6 * 4 = 52 bytes.
typedef struct _BY_HANDLE_FILE_INFORMATION {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD dwVolumeSerialNumber;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD nNumberOfLinks;
  DWORD nFileIndexHigh;
  DWORD nFileIndexLow;
} BY_HANDLE_FILE_INFORMATION, *LPBY_HANDLE_FILE_INFORMATION;

// One pointer-sized word, unlocked when zero. Such a lock holds no system resource, so it needs no
// call to destroy it.
typedef struct _RTL_SRWLOCK {
  void* Ptr;
} SRWLOCK, *PSRWLOCK;
#define SRWLOCK_INIT \
  { 0 }

// Compiler intrinsics for Microsoft's targets, hence no WINBASEAPI. Both return the value after
// the change, which Win32File::Release needs to see the count reach 0.
extern "C" long _InterlockedIncrement(long volatile* addend);
extern "C" long _InterlockedDecrement(long volatile* addend);
#define InterlockedIncrement _InterlockedIncrement
#define InterlockedDecrement _InterlockedDecrement

WINBASEAPI HANDLE WINAPI CreateFileW(LPCWSTR name, DWORD access, DWORD share, void* security,
                                     DWORD disposition, DWORD flags, HANDLE templateFile);
WINBASEAPI BOOL WINAPI ReadFile(HANDLE file, LPVOID buffer, DWORD size, LPDWORD read,
                                void* overlapped);
WINBASEAPI BOOL WINAPI WriteFile(HANDLE file, LPCVOID buffer, DWORD size, LPDWORD written,
                                 void* overlapped);
// With a null distanceHigh, distance is a signed 32-bit offset.
WINBASEAPI DWORD WINAPI SetFilePointer(HANDLE file, LONG distance, PLONG distanceHigh,
                                       DWORD method);
WINBASEAPI BOOL WINAPI CloseHandle(HANDLE object);
WINBASEAPI DWORD WINAPI GetFileAttributesW(LPCWSTR name);
WINBASEAPI DWORD WINAPI GetFileType(HANDLE file);
WINBASEAPI BOOL WINAPI GetFileInformationByHandle(HANDLE file,
                                                  LPBY_HANDLE_FILE_INFORMATION information);
WINBASEAPI BOOL WINAPI CreateDirectoryW(LPCWSTR name, void* security);
WINBASEAPI BOOL WINAPI RemoveDirectoryW(LPCWSTR name);
WINBASEAPI BOOL WINAPI DeleteFileW(LPCWSTR name);
WINBASEAPI DWORD WINAPI GetTempPathW(DWORD size, LPWSTR buffer);
WINBASEAPI DWORD WINAPI GetLastError(void);
WINBASEAPI HANDLE WINAPI GetStdHandle(DWORD which);
WINBASEAPI HANDLE WINAPI GetProcessHeap(void);
WINBASEAPI LPVOID WINAPI HeapAlloc(HANDLE heap, DWORD flags, SIZE_T bytes);
WINBASEAPI LPVOID WINAPI HeapReAlloc(HANDLE heap, DWORD flags, LPVOID memory, SIZE_T bytes);
WINBASEAPI BOOL WINAPI HeapFree(HANDLE heap, DWORD flags, LPVOID memory);
WINBASEAPI void WINAPI AcquireSRWLockExclusive(PSRWLOCK lock);
WINBASEAPI void WINAPI ReleaseSRWLockExclusive(PSRWLOCK lock);
// A wideSize of -1 means the text ends at its terminator, and the returned size then counts that
// terminator.
WINBASEAPI int WINAPI WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wide, int wideSize,
                                          LPSTR narrow, int narrowSize, LPCSTR defaultChar,
                                          BOOL* usedDefault);
WINBASEAPI void WINAPI ExitProcess(UINT code);
