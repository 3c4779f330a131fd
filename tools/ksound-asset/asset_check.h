// ksound-asset check: does the library load a file exactly as the game
// would, and if not, which of its rules refuses it.
#pragma once

#include <string>

#include "library_check.h"

namespace ksound_asset {

struct AssetReport {
  bool loads = false;
  std::string reason;       // when it does not load
  std::string description;  // when it does: "MPEG-1 Layer III, 44100 Hz, 2 channels, 8.01 s"
};

class AssetChecker {
 public:
  AssetReport Check(const std::string& path, ksound_tools::AssetRole role);

 private:
  ksound_tools::LibraryCheck library;
};

}  // namespace ksound_asset
