// Scratch files of the tools, in $TMPDIR (or /tmp): where a render goes
// before it is drawn, a fix before it is copied to standard output, and
// standard input when a tool needs it as a file.
#pragma once

#include <cstdio>
#include <string>

namespace ksound_tools {

// A new empty file named after tool, ending in suffix, opened for writing
// and reading; its name in path. Null with the reason in problem when none
// can be made.
std::FILE* MakeScratchFile(const char* tool, std::string& path, std::string& problem,
                           const char* suffix = "");

// A scratch file's name, the file removed with the object.
class ScratchFile {
 public:
  ScratchFile() = default;
  ~ScratchFile();
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;

  // Makes the (empty) file; false with the reason when none can be made.
  bool Make(const char* tool, const char* suffix, std::string& problem);
  const std::string& Path() const { return path; }

 private:
  std::string path;
};

// Standard input copied whole into a scratch file, for a tool that reads
// its input by name or with seeks; removed with the object.
class StandardInputCopy {
 public:
  StandardInputCopy() = default;
  ~StandardInputCopy();
  StandardInputCopy(const StandardInputCopy&) = delete;
  StandardInputCopy& operator=(const StandardInputCopy&) = delete;

  // False with the reason when the copy cannot be made (or a stop signal
  // ended it).
  bool Make(const char* tool, std::string& problem);
  const std::string& Path() const { return path; }

 private:
  std::string path;
};

}  // namespace ksound_tools
