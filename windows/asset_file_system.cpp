/*
 * Opens and resolves the library's files below one root directory and counts them. Each successful
 * open is wrapped in a CountedFile that forwards reading and seeking to the real file but keeps
 * its own reference count. The last Release destroys the wrapper, which releases the real file and
 * lowers the owner's count, so the AssetFileSystem must outlive its files.
 */
#include "asset_file_system.h"

namespace {

// A file of the OsFileSystem, counted while the library holds it.
class CountedFile final : public HostFile {
 public:
  CountedFile(HostFile* file, volatile LONG* openFiles) : file(file), openFiles(openFiles) {
    InterlockedIncrement(openFiles);
  }
  CountedFile(const CountedFile&) = delete;
  CountedFile& operator=(const CountedFile&) = delete;

  HRESULT KSOUND_STDCALL QueryInterface(REFIID iid, void** out) override {
    return file->QueryInterface(iid, out);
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
    return file->Read(destination, byteCount);
  }
  int32_t KSOUND_STDCALL Seek(int32_t offset, int32_t origin) override {
    return file->Seek(offset, origin);
  }
  uint32_t KSOUND_STDCALL Tell() override { return file->Tell(); }

 private:
  // Private, so that a file can end only through Release and the count stays paired with the
  // constructor's increment.
  ~CountedFile() {
    file->Release();
    InterlockedDecrement(openFiles);
  }

  HostFile* file;
  volatile LONG* openFiles;
  // Starts at one: the reference OpenHostFile hands to its caller.
  volatile LONG references = 1;
};

}  // namespace

AssetFileSystem::AssetFileSystem(const std::wstring& root) : root(root) {}

std::wstring AssetFileSystem::FullPath(const KSoundPathChar* path) const {
  return root + L"\\" + path;
}

HostFile* KSOUND_STDCALL AssetFileSystem::OpenHostFile(const KSoundPathChar* path) {
  // An empty path would otherwise name the root directory itself.
  if (path == nullptr || path[0] == 0) return nullptr;
  HostFile* file = files.OpenHostFile(FullPath(path).c_str());
  if (file == nullptr) return nullptr;
  // A running total that closing does not lower, unlike openFiles.
  InterlockedIncrement(&filesOpened);
  return new CountedFile(file, &openFiles);
}

uintptr_t KSOUND_STDCALL AssetFileSystem::ResolveHostFile(const KSoundPathChar* path) {
  if (path == nullptr || path[0] == 0) return 0;
  return files.ResolveHostFile(FullPath(path).c_str());
}
