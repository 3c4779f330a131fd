// Does the sound library load this file as the game would? Asked of the
// library itself: a sound system of its own, on the virtual-time output
// (nothing is heard), is given the file through PlayMusic or PlaySound, and
// whatever the library prints about it is its refusal. The reason is then
// worked out from the file (refusal_reasons.h).
#pragma once

#include <string>

#include "ksound/os_file_system.h"
#include "ksound/ksound.h"

namespace ksound_tools {

enum class AssetRole { kMusic, kEffect };

struct LibraryVerdict {
  bool loads = false;
  std::string reason;        // when it does not: one clause, no file name
  std::string libraryLines;  // what the library printed, as it printed it
};

class LibraryCheck {
 public:
  LibraryCheck() = default;
  ~LibraryCheck();
  LibraryCheck(const LibraryCheck&) = delete;
  LibraryCheck& operator=(const LibraryCheck&) = delete;

  // path: as given on the command line, a name in the working directory
  // or an absolute one.
  LibraryVerdict Check(const std::string& path, AssetRole role);

 private:
  bool Open(std::string& error);
  void Close();

  OsFileSystem files_;
  ISound* sound_ = nullptr;
  bool opened_ = false;
};

// MP3 by the name's extension or, failing that, by its first bytes.
AssetRole RoleOf(const std::string& path);

}  // namespace ksound_tools
