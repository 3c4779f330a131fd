#include "ksound/os_file_system.h"

#include <sys/stat.h>

#include <atomic>
#include <cstdio>
#include <string>

#include "core/utf16.h"

namespace ksound {
namespace {

class OsFile final : public HostFile {
 public:
  explicit OsFile(std::FILE* stream) : stream(stream) {}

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
    return static_cast<uint32_t>(std::fread(destination, 1, byteCount, stream));
  }
  int32_t KSOUND_STDCALL Seek(int32_t offset, int32_t origin) override {
    return std::fseek(stream, offset, origin == 1 ? SEEK_CUR : SEEK_SET);
  }
  uint32_t KSOUND_STDCALL Tell() override {
    const long position = std::ftell(stream);
    return position < 0 ? 0 : static_cast<uint32_t>(position);
  }

 private:
  ~OsFile() { std::fclose(stream); }

  std::FILE* stream;
  std::atomic<ULONG> references{1};
};

bool IsRegularFile(const std::string& path, struct stat& info) {
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace
}  // namespace ksound

using ksound::Utf16ToUtf8;

HostFile* KSOUND_STDCALL OsFileSystem::OpenHostFile(const KSoundPathChar* path) {
  if (path == nullptr || path[0] == 0) return nullptr;
  const std::string osPath = Utf16ToUtf8(path);
  struct stat info;
  if (!ksound::IsRegularFile(osPath, info)) return nullptr;
  std::FILE* stream = std::fopen(osPath.c_str(), "rb");
  if (stream == nullptr) return nullptr;
  return new ksound::OsFile(stream);
}

uintptr_t KSOUND_STDCALL OsFileSystem::ResolveHostFile(const KSoundPathChar* path) {
  if (path == nullptr || path[0] == 0) return 0;
  struct stat info;
  if (!ksound::IsRegularFile(Utf16ToUtf8(path), info)) return 0;
  const std::pair<uint64_t, uint64_t> identity(static_cast<uint64_t>(info.st_dev),
                                               static_cast<uint64_t>(info.st_ino));
  std::lock_guard<std::mutex> guard(tokensLock);
  auto found = tokens.find(identity);
  if (found != tokens.end()) return found->second;
  const uintptr_t token = tokens.size() + 1;
  tokens.emplace(identity, token);
  return token;
}
