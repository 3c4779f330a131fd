// An in-memory HostFileSystem for tests: files are byte strings registered by
// UTF-8 name; tokens are stable per name and can be chosen by the test.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ksound/host_file.h"
#include "support/byte_file.h"

class MemoryFileSystem : public HostFileSystem {
 public:
  MemoryFileSystem() = default;
  virtual ~MemoryFileSystem() = default;

  // Adds or replaces a file. token 0 picks the next free number.
  void AddFile(const std::string& name, std::vector<uint8_t> bytes, uintptr_t token = 0);
  void RemoveFile(const std::string& name);
  // The opens of name from now on give files with this fault (FileFault()
  // for none).
  void SetFault(const std::string& name, FileFault fault);

  HostFile* KSOUND_STDCALL OpenHostFile(const KSoundPathChar* path) override;
  uintptr_t KSOUND_STDCALL ResolveHostFile(const KSoundPathChar* path) override;

  // Calls seen, for tests that check how the library uses its files.
  int openCalls = 0;
  int resolveCalls = 0;
  // Files opened and not yet released.
  int OpenFiles() const { return liveFiles->load(); }

 private:
  struct File {
    std::shared_ptr<const std::vector<uint8_t>> bytes;
    uintptr_t token;
    FileFault fault;
  };
  std::map<std::string, File> files;
  uintptr_t nextToken = 1;
  std::shared_ptr<std::atomic<int>> liveFiles = std::make_shared<std::atomic<int>>(0);
};

// A UTF-16 path literal from UTF-8 text, for calls into the library.
std::basic_string<KSoundPathChar> Path(const std::string& utf8);
