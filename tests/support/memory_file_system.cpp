#include "support/memory_file_system.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>

#include "shell/utf16.h"

namespace {

class MemoryFile final : public HostFile {
 public:
  MemoryFile(const std::vector<uint8_t>& bytes, std::shared_ptr<int> live)
      : bytes(bytes), live(std::move(live)) {
    ++*this->live;
  }

  HRESULT KSOUND_STDCALL QueryInterface(REFIID, void**) override {
    return static_cast<HRESULT>(0x80004001u);
  }
  ULONG KSOUND_STDCALL AddRef() override { return ++references; }
  ULONG KSOUND_STDCALL Release() override {
    const ULONG left = --references;
    if (left == 0) delete this;
    return left;
  }
  void KSOUND_STDCALL NotCalledByLibrary() override {}
  uint32_t KSOUND_STDCALL Read(void* destination, uint32_t byteCount) override {
    const size_t available = position < bytes.size() ? bytes.size() - position : 0;
    const size_t count = std::min<size_t>(available, byteCount);
    if (count > 0) std::memcpy(destination, bytes.data() + position, count);
    position += count;
    return static_cast<uint32_t>(count);
  }
  int32_t KSOUND_STDCALL Seek(int32_t offset, int32_t origin) override {
    const int64_t base = origin == 1 ? static_cast<int64_t>(position) : 0;
    const int64_t target = base + offset;
    position = target < 0 ? 0 : static_cast<size_t>(target);
    return 0;
  }
  uint32_t KSOUND_STDCALL Tell() override { return static_cast<uint32_t>(position); }

 private:
  ~MemoryFile() { --*live; }

  std::vector<uint8_t> bytes;
  size_t position = 0;
  std::shared_ptr<int> live;
  std::atomic<ULONG> references{1};
};

}  // namespace

void MemoryFileSystem::AddFile(const std::string& name, std::vector<uint8_t> bytes,
                               uintptr_t token) {
  if (token == 0) token = nextToken++;
  files[name] = File{std::move(bytes), token};
}

void MemoryFileSystem::RemoveFile(const std::string& name) { files.erase(name); }

HostFile* KSOUND_STDCALL MemoryFileSystem::OpenHostFile(const KSoundPathChar* path) {
  ++openCalls;
  auto found = files.find(Utf16ToUtf8(path));
  if (path == nullptr || found == files.end()) return nullptr;
  return new MemoryFile(found->second.bytes, liveFiles);
}

uintptr_t KSOUND_STDCALL MemoryFileSystem::ResolveHostFile(const KSoundPathChar* path) {
  ++resolveCalls;
  auto found = files.find(Utf16ToUtf8(path));
  if (path == nullptr || found == files.end()) return 0;
  return found->second.token;
}

std::basic_string<KSoundPathChar> Path(const std::string& utf8) { return Utf8ToUtf16(utf8); }
