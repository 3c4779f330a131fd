// OsFileSystem's files on POSIX systems: paths converted to UTF-8 for the
// system, stdio streams for reading.
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string>

#include "core/utf16.h"
#include "os_files.h"

namespace ksound {
namespace host {
namespace {

// Answers os_files.h with stat and stdio. A path becomes UTF-8, stat tells whether it names a
// regular file, and then either its device and inode become the identity or fopen gives the stream
// that PosixFile reads. A failure leaves as an OpenFailure made from errno or from the file's
// type. PosixFile owns its stream and closes it when its last reference is released.
class PosixFile final : public HostFile {
 public:
  explicit PosixFile(std::FILE* stream) : stream(stream) {}
  PosixFile(const PosixFile&) = delete;
  PosixFile& operator=(const PosixFile&) = delete;

  HRESULT KSOUND_STDCALL QueryInterface(REFIID, void**) override {
    return static_cast<HRESULT>(0x80004001u);
  }
  ULONG KSOUND_STDCALL AddRef() override { return ++references; }
  ULONG KSOUND_STDCALL Release() override {
    const ULONG left = --references;
    // The private destructor leaves this as the way the object ends. left is a local because the
    // members are gone after the delete.
    if (left == 0) delete this;
    return left;
  }
  void KSOUND_STDCALL NotCalledByLibrary() override {}
  uint32_t KSOUND_STDCALL Read(void* destination, uint32_t byteCount) override {
    // Items of size 1 make the result a byte count, which is short at the end of the file.
    return static_cast<uint32_t>(std::fread(destination, 1, byteCount, stream));
  }
  int32_t KSOUND_STDCALL Seek(int32_t offset, int32_t origin) override {
    // Origin 1 moves from the current position, and other values count from the start. 0 means
    // success.
    return std::fseek(stream, offset, origin == 1 ? SEEK_CUR : SEEK_SET);
  }
  uint32_t KSOUND_STDCALL Tell() override {
    const long position = std::ftell(stream);
    return position < 0 ? 0 : static_cast<uint32_t>(position);
  }

 private:
  ~PosixFile() { std::fclose(stream); }

  std::FILE* stream;
  // Starts at 1, the reference handed to the caller of OpenFile, and is atomic so that threads can
  // share the file.
  std::atomic<ULONG> references{1};
};

OpenFailure FailureOf(int error) {
  OpenFailure failure;
  failure.code = static_cast<uint32_t>(error);
  switch (error) {
    // A missing folder on the way, or a name too long to exist, is the same to the caller as a
    // missing file.
    case ENOENT:
    case ENOTDIR:
    case ENAMETOOLONG:
      failure.reason = OpenFailure::kNoSuchFile;
      break;
    case EACCES:
    case EPERM:
      failure.reason = OpenFailure::kNoPermission;
      break;
    default:
      failure.reason = OpenFailure::kOther;
      break;
  }
  return failure;
}

// The regular file at osPath, or false with why not.
bool StatRegularFile(const std::string& osPath, struct stat& info, OpenFailure& failure) {
  // stat follows symbolic links, so a link to a regular file passes and is identified as its
  // target.
  if (::stat(osPath.c_str(), &info) != 0) {
    failure = FailureOf(errno);
    return false;
  }
  if (!S_ISREG(info.st_mode)) {
    failure.reason = OpenFailure::kNotAFile;
    return false;
  }
  return true;
}

}  // namespace

// The class that os_files.h declares without a body, so that the shared code handles it by pointer
// alone.
class Lock {
 public:
  std::mutex mutex;
};

bool IdentifyFile(const KSoundPathChar* path, FileIdentity& identity, OpenFailure& failure) {
  struct stat info;
  if (!StatRegularFile(Utf16ToUtf8(path), info, failure)) return false;
  // Inode numbers repeat across devices, so the device is needed as well. Hard links share both
  // numbers and so give one identity.
  identity.volume = static_cast<uint64_t>(info.st_dev);
  identity.index = static_cast<uint64_t>(info.st_ino);
  return true;
}

HostFile* OpenFile(const KSoundPathChar* path, OpenFailure& failure) {
  const std::string osPath = Utf16ToUtf8(path);
  struct stat info;
  // Checked before fopen, which on some systems opens a folder for reading without an error.
  if (!StatRegularFile(osPath, info, failure)) return nullptr;
  std::FILE* stream = std::fopen(osPath.c_str(), "rb");
  if (stream == nullptr) {
    failure = FailureOf(errno);
    return nullptr;
  }
  return new PosixFile(stream);
}

void* AllocateMemory(size_t bytes) { return std::malloc(bytes); }
void* ResizeMemory(void* memory, size_t bytes) { return std::realloc(memory, bytes); }
void FreeMemory(void* memory) { std::free(memory); }

// nothrow turns a failed allocation into the null that OsFileSystem's constructor tests for.
Lock* CreateLock() { return new (std::nothrow) Lock(); }
void DestroyLock(Lock* lock) { delete lock; }
void Acquire(Lock* lock) { lock->mutex.lock(); }
void Release(Lock* lock) { lock->mutex.unlock(); }

char* PathToUtf8(const KSoundPathChar* path, size_t& size) {
  const std::string utf8 = Utf16ToUtf8(path);
  auto* copy = static_cast<char*>(std::malloc(utf8.size() + 1));
  if (copy == nullptr) return nullptr;
  // The extra byte is the terminator, which size leaves out.
  std::memcpy(copy, utf8.c_str(), utf8.size() + 1);
  size = utf8.size();
  return copy;
}

void WriteStandardOutput(const char* text, size_t size) {
  std::fwrite(text, 1, size, stdout);
  // Flushed at once, so the line is not held in the stream's buffer if the program ends abruptly.
  std::fflush(stdout);
}

}  // namespace host
}  // namespace ksound
