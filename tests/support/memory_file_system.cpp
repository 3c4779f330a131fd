/*
 * Serves named byte blocks to the library as host files. UTF-16 paths are converted to the UTF-8
 * names used as keys, and an unknown name gives null or token 0. An opened file shares the bytes
 * and takes a copy of the fault, so later changes to the table do not reach it.
 */
#include "support/memory_file_system.h"

#include "core/utf16.h"
#include "support/byte_file.h"

void MemoryFileSystem::AddFile(const std::string& name, std::vector<uint8_t> bytes,
                               uintptr_t token) {
  // 0 is what ResolveHostFile returns for an unknown name, so a file never keeps it as its token.
  if (token == 0) token = nextToken++;
  // Replacing an entry also clears its fault, so SetFault must come after AddFile.
  files[name] = File{std::make_shared<const std::vector<uint8_t>>(std::move(bytes)), token, {}};
}

void MemoryFileSystem::SetFault(const std::string& name, FileFault fault) {
  const auto found = files.find(name);
  if (found != files.end()) found->second.fault = fault;
}

void MemoryFileSystem::RemoveFile(const std::string& name) { files.erase(name); }

HostFile* KSOUND_STDCALL MemoryFileSystem::OpenHostFile(const KSoundPathChar* path) {
  ++openCalls;
  auto found = files.find(ksound::Utf16ToUtf8(path));
  if (path == nullptr || found == files.end()) return nullptr;
  return new ByteFile(found->second.bytes, liveFiles, found->second.fault);
}

uintptr_t KSOUND_STDCALL MemoryFileSystem::ResolveHostFile(const KSoundPathChar* path) {
  ++resolveCalls;
  auto found = files.find(ksound::Utf16ToUtf8(path));
  if (path == nullptr || found == files.end()) return 0;
  return found->second.token;
}

std::basic_string<KSoundPathChar> Path(const std::string& utf8) {
  return ksound::Utf8ToUtf16(utf8);
}
