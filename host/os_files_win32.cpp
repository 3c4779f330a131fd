// OsFileSystem's files on Windows: the game's UTF-16 paths go to the wide
// Win32 functions unchanged. Only kernel32 is called, not the C runtime.
#include <windows.h>

#include <cstddef>
#include <cstdint>

#include "os_files.h"

namespace ksound {
namespace host {
namespace {

// Answers os_files.h with kernel32 calls. Opening and identifying both go through OpenRegularFile,
// which turns away folders and devices and gives a handle or an OpenFailure. IdentifyFile reads
// the volume and index from its handle and closes it, while OpenFile passes its handle to a
// Win32File that closes it with the last reference. Memory comes from the process heap, also for
// the objects made with new.
class Win32File final : public HostFile {
 public:
  // noexcept matters: it makes the new expression test for null and skip the constructor, so
  // OpenFile can see that memory ran out.
  static void* operator new(size_t bytes) noexcept { return AllocateMemory(bytes); }
  static void operator delete(void* memory) { FreeMemory(memory); }

  explicit Win32File(HANDLE handle) : handle(handle) {}
  Win32File(const Win32File&) = delete;
  Win32File& operator=(const Win32File&) = delete;

  HRESULT KSOUND_STDCALL QueryInterface(REFIID, void** out) override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG KSOUND_STDCALL AddRef() override {
    return static_cast<ULONG>(InterlockedIncrement(&references));
  }
  ULONG KSOUND_STDCALL Release() override {
    // The count is kept in a local because references is gone once the object deletes itself.
    const LONG count = InterlockedDecrement(&references);
    if (count == 0) delete this;
    return static_cast<ULONG>(count);
  }
  void KSOUND_STDCALL NotCalledByLibrary() override {}
  uint32_t KSOUND_STDCALL Read(void* destination, uint32_t byteCount) override {
    auto* bytes = static_cast<unsigned char*>(destination);
    uint32_t total = 0;
    // One ReadFile may give fewer bytes than asked, so it is repeated until the request is met.
    // Asked for 100 bytes with 60 left, the first pass gives 60, the second gives 0 and ends the
    // loop, and the result is 60.
    while (total < byteCount) {
      DWORD got = 0;
      if (!ReadFile(handle, bytes + total, byteCount - total, &got, nullptr) || got == 0) break;
      total += got;
    }
    return total;
  }
  int32_t KSOUND_STDCALL Seek(int32_t offset, int32_t origin) override {
    // Origin 1 is the current position, and other values count from the start, as in the POSIX
    // file.
    const DWORD method = origin == 1 ? FILE_CURRENT : FILE_BEGIN;
    const DWORD position = SetFilePointer(handle, offset, nullptr, method);
    return position == INVALID_SET_FILE_POINTER ? -1 : static_cast<int32_t>(position);
  }
  uint32_t KSOUND_STDCALL Tell() override {
    return static_cast<uint32_t>(SetFilePointer(handle, 0, nullptr, FILE_CURRENT));
  }

 private:
  ~Win32File() { CloseHandle(handle); }

  HANDLE handle;
  volatile LONG references = 1;
};

OpenFailure FailureOf(DWORD error) {
  OpenFailure failure;
  failure.code = error;
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH:
    case ERROR_FILENAME_EXCED_RANGE:
      failure.reason = OpenFailure::kNoSuchFile;
      break;
    case ERROR_ACCESS_DENIED:
    // The file exists but another program has it open without sharing it, so it is said as "no
    // permission" rather than as missing.
    case ERROR_SHARING_VIOLATION:
      failure.reason = OpenFailure::kNoPermission;
      break;
    default:
      failure.reason = OpenFailure::kOther;
      break;
  }
  return failure;
}

// Opens path with access (0: only its identity can be read); the handle
// names a regular file on a disk, or is INVALID_HANDLE_VALUE with why not.
HANDLE OpenRegularFile(const KSoundPathChar* path, DWORD access, OpenFailure& failure) {
  // Asked first because CreateFileW, called without the flag for folders, refuses one with
  // ERROR_ACCESS_DENIED, which would be said as "no permission". If the attributes cannot be read,
  // the open below finds the reason.
  const DWORD attributes = GetFileAttributesW(path);
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    failure.reason = OpenFailure::kNotAFile;
    return INVALID_HANDLE_VALUE;
  }
  // Sharing all three ways lets other programs write, rename or delete the file while it is open
  // here, and lets this open succeed beside a program already writing it.
  const HANDLE handle =
      CreateFileW(path, access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    // Read right after the failed call, before another call can replace the error.
    failure = FailureOf(GetLastError());
    return INVALID_HANDLE_VALUE;
  }
  // Device names (NUL, CON, COM1) open too, and are no files.
  if (GetFileType(handle) != FILE_TYPE_DISK) {
    CloseHandle(handle);
    failure.reason = OpenFailure::kNotAFile;
    return INVALID_HANDLE_VALUE;
  }
  return handle;
}

}  // namespace

class Lock {
 public:
  static void* operator new(size_t bytes) noexcept { return AllocateMemory(bytes); }
  static void operator delete(void* memory) { FreeMemory(memory); }

  // Ready to use from its initial value, so making the lock can fail only for lack of memory. It
  // is not recursive: a thread that acquires it twice waits for itself.
  SRWLOCK lock = SRWLOCK_INIT;
};

bool IdentifyFile(const KSoundPathChar* path, FileIdentity& identity, OpenFailure& failure) {
  // Access 0 asks for no right to read the contents, which is enough for the file's information.
  const HANDLE handle = OpenRegularFile(path, 0, failure);
  if (handle == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION information;
  const BOOL known = GetFileInformationByHandle(handle, &information);
  // Saved before CloseHandle, which may set an error of its own.
  const DWORD error = GetLastError();
  CloseHandle(handle);
  if (!known) {
    failure = FailureOf(error);
    return false;
  }
  identity.volume = information.dwVolumeSerialNumber;
  // The cast comes before the shift because a 32-bit value cannot be shifted by 32. High 1 and low
  // 2 give 4294967298.
  identity.index =
      (static_cast<uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow;
  return true;
}

HostFile* OpenFile(const KSoundPathChar* path, OpenFailure& failure) {
  const HANDLE handle = OpenRegularFile(path, GENERIC_READ, failure);
  if (handle == INVALID_HANDLE_VALUE) return nullptr;
  HostFile* file = new Win32File(handle);
  // No object took over the handle, so it is closed here.
  if (file == nullptr) {
    CloseHandle(handle);
    failure.reason = OpenFailure::kOther;
    failure.code = ERROR_NOT_ENOUGH_MEMORY;
  }
  return file;
}

void* AllocateMemory(size_t bytes) { return HeapAlloc(GetProcessHeap(), 0, bytes); }

void* ResizeMemory(void* memory, size_t bytes) {
  // HeapReAlloc needs an existing block, while the first growth of a SortedArray starts from null.
  // On failure the old block stays valid, as with realloc.
  if (memory == nullptr) return AllocateMemory(bytes);
  return HeapReAlloc(GetProcessHeap(), 0, memory, bytes);
}

void FreeMemory(void* memory) {
  if (memory != nullptr) HeapFree(GetProcessHeap(), 0, memory);
}

Lock* CreateLock() { return new Lock(); }
void DestroyLock(Lock* lock) { delete lock; }
void Acquire(Lock* lock) { AcquireSRWLockExclusive(&lock->lock); }
void Release(Lock* lock) { ReleaseSRWLockExclusive(&lock->lock); }

char* PathToUtf8(const KSoundPathChar* path, size_t& size) {
  // Unpaired surrogates become U+FFFD (the flag that would refuse them is
  // not passed).
  const int needed = WideCharToMultiByte(CP_UTF8, 0, path, -1, nullptr, 0, nullptr, nullptr);
  // The first call measures and the second converts. needed includes the terminator, so it is at
  // least 1 on success, even for an empty path.
  if (needed <= 0) return nullptr;
  auto* utf8 = static_cast<char*>(AllocateMemory(static_cast<size_t>(needed)));
  if (utf8 == nullptr) return nullptr;
  WideCharToMultiByte(CP_UTF8, 0, path, -1, utf8, needed, nullptr, nullptr);
  // For "a.wav" needed is 6 and size is 5.
  size = static_cast<size_t>(needed) - 1;
  return utf8;
}

void WriteStandardOutput(const char* text, size_t size) {
  const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  // A program without a console may have no standard output, and the line is then dropped.
  if (output == nullptr || output == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(output, text, static_cast<DWORD>(size), &written, nullptr);
}

}  // namespace host
}  // namespace ksound
