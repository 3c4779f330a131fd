/*
 * Places relative paths under one folder before handing them to the ordinary file system. Opening,
 * resolving and Locate all go through InFolder, so they agree on which file a path names.
 */
#include "folder_file_system.h"

#include "core/utf16.h"

namespace ksound_play {

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

FolderFileSystem::FolderFileSystem(std::string utf8Folder) {
  // An empty folder stays empty: a slash added to it would turn every relative path into one from
  // the root.
  if (!utf8Folder.empty() && utf8Folder.back() != '/') utf8Folder += '/';
  folder = ksound::Utf8ToUtf16(utf8Folder);
}

std::u16string FolderFileSystem::InFolder(const KSoundPathChar* path) const {
  // Empty marks "no path" for the callers; joined as usual, it would name the folder itself.
  if (path == nullptr || path[0] == 0) return std::u16string();
  if (path[0] == u'/') return path;
  return folder + path;
}

HostFile* KSOUND_STDCALL FolderFileSystem::OpenHostFile(const KSoundPathChar* path) {
  const std::u16string located = InFolder(path);
  return located.empty() ? nullptr : files.OpenHostFile(located.c_str());
}

uintptr_t KSOUND_STDCALL FolderFileSystem::ResolveHostFile(const KSoundPathChar* path) {
  const std::u16string located = InFolder(path);
  return located.empty() ? 0 : files.ResolveHostFile(located.c_str());
}

std::string FolderFileSystem::Locate(const std::string& path) const {
  const std::u16string located = InFolder(ksound::Utf8ToUtf16(path).c_str());
  return ksound::Utf16ToUtf8(located.c_str());
}

}  // namespace ksound_play
