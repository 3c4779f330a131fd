// Does the sound library load this file as the game would? Asked of the
// library itself: an effect by its loader's rules, music by its player's,
// each giving the verdict and its reason; the reason is put in words by
// refusal_reasons.h.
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
  LibraryCheck(const LibraryCheck&) = delete;
  LibraryCheck& operator=(const LibraryCheck&) = delete;

  // path: as given on the command line, a name in the working directory
  // or an absolute one.
  LibraryVerdict Check(const std::string& path, AssetRole role);

 private:
  // Effects are judged by the library's rules for them (effects/wav_rules.h),
  // music by the player's (music/mp3_acceptance.h).
  LibraryVerdict CheckEffect(const std::string& path);
  LibraryVerdict CheckMusic(const std::string& path);

  OsFileSystem files;
};

// MP3 by the name's extension or, failing that, by its first bytes.
AssetRole RoleOf(const std::string& path);

}  // namespace ksound_tools
