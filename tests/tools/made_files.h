// Sound files made as a sound designer's tools make them (sox, lame,
// ffmpeg), in a scratch folder, for the tests that run the tools on them.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "tool_process.h"

// True when every one of the space-separated commands is on the PATH.
bool HaveCommands(const std::string& names);

#define SKIP_WITHOUT_COMMANDS(names)                                                 \
  do {                                                                               \
    if (!HaveCommands(names)) GTEST_SKIP() << "needs " << (names) << " on the PATH"; \
  } while (0)

// A tone of `seconds` at 44100 Hz stereo 16-bit made by sox, then named
// files made from it on request.
class MadeFiles {
 public:
  explicit MadeFiles(double seconds = 2.0);

  const std::string& Folder() const { return scratch.Path(); }
  std::string Path(const std::string& name) const { return scratch.Path() + name; }
  // The source tone, tone.wav.
  std::string Tone() const { return Path("tone.wav"); }
  // Runs command with {in} replaced by the tone's path, {out} by name's and
  // {asset} by the command that starts ksound-asset;
  // returns name's path (the test fails when the command does).
  std::string Make(const std::string& name, const std::string& command) const;

 private:
  ScratchFolder scratch;
};
