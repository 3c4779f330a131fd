/*
 * Serves read-only files below a root directory and gives out tokens that identify them. Opening a
 * path yields a reference-counted object that owns its Win32 handle and reports its birth and
 * death to a counter in the file system. Resolving a path opens it only briefly, to look its
 * identity up in a map of known files.
 */
#include "win32_file_system.h"

namespace {

// One open file; it deletes itself on its last release.
class Win32File final : public HostFile {
 public:
  // The counter belongs to the file system that opened the file, so that object must outlive each
  // file it hands out.
  Win32File(HANDLE handle, volatile LONG* openFiles) : handle(handle), openFiles(openFiles) {
    InterlockedIncrement(openFiles);
  }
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
    const LONG count = InterlockedDecrement(&references);
    if (count == 0) delete this;
    return static_cast<ULONG>(count);
  }
  void KSOUND_STDCALL NotCalledByLibrary() override {}
  uint32_t KSOUND_STDCALL Read(void* destination, uint32_t byteCount) override {
    auto* bytes = static_cast<unsigned char*>(destination);
    uint32_t total = 0;
    // ReadFile may deliver less than asked, so the loop goes on until the request is filled. End
    // of file and a read error both end it early, and the caller sees just a shorter count.
    while (total < byteCount) {
      DWORD got = 0;
      if (!ReadFile(handle, bytes + total, byteCount - total, &got, nullptr) || got == 0) break;
      total += got;
    }
    return total;
  }
  int32_t KSOUND_STDCALL Seek(int32_t offset, int32_t origin) override {
    // Origin 1 moves relative to the current position; other values count from the start of the
    // file.
    const DWORD method = origin == 1 ? FILE_CURRENT : FILE_BEGIN;
    const DWORD position = SetFilePointer(handle, offset, nullptr, method);
    return position == INVALID_SET_FILE_POINTER ? -1 : static_cast<int32_t>(position);
  }
  uint32_t KSOUND_STDCALL Tell() override {
    return static_cast<uint32_t>(SetFilePointer(handle, 0, nullptr, FILE_CURRENT));
  }

 private:
  ~Win32File() {
    CloseHandle(handle);
    InterlockedDecrement(openFiles);
  }

  HANDLE handle;
  volatile LONG* openFiles;
  // The creator holds the first reference, so a single Release without any AddRef closes the file.
  volatile LONG references = 1;
};

}  // namespace

Win32FileSystem::Win32FileSystem(const std::wstring& root) : root(root) {}

std::wstring Win32FileSystem::FullPath(const KSoundPathChar* path) const {
  return root + L"\\" + path;
}

HostFile* KSOUND_STDCALL Win32FileSystem::OpenHostFile(const KSoundPathChar* path) {
  if (path == nullptr || path[0] == 0) return nullptr;
  const HANDLE handle = CreateFileW(FullPath(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return nullptr;
  // This total never falls, whereas openFiles drops again when a file is destroyed.
  InterlockedIncrement(&filesOpened);
  return new Win32File(handle, &openFiles);
}

uintptr_t KSOUND_STDCALL Win32FileSystem::ResolveHostFile(const KSoundPathChar* path) {
  if (path == nullptr || path[0] == 0) return 0;
  // No access rights: only the file's identity is read.
  const HANDLE handle =
      CreateFileW(FullPath(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return 0;
  BY_HANDLE_FILE_INFORMATION information;
  const BOOL known = GetFileInformationByHandle(handle, &information);
  CloseHandle(handle);
  if (!known) return 0;
  const FileIdentity identity(information.dwVolumeSerialNumber, information.nFileIndexHigh,
                              information.nFileIndexLow);
  auto found = tokens.find(identity);
  if (found != tokens.end()) return found->second;
  // Numbering starts at 1, which keeps 0 for failure. Entries are never removed, so with two files
  // known the next new one gets 3.
  const uintptr_t token = tokens.size() + 1;
  tokens.emplace(identity, token);
  return token;
}
