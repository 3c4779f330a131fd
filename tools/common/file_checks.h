// What is wrong with a path given to a tool, said in a few words, before the
// tool or the library tries to use it.
#pragma once

#include <cstdint>
#include <string>

namespace ksound_tools {

enum class InputUse {
  // Read by the sound library through its host file system: a regular file
  // with a name that converts to UTF-16 and back unchanged.
  kLibrary,
  // Read by the tool itself as a stream: pipes and devices are fine.
  kStream,
  // Read by the tool itself with seeks: a regular file.
  kFile,
};

// "" when path can be read for use; otherwise why not ("no such file",
// "is a directory", "is a FIFO, not a regular file", "is empty",
// "Permission denied", ...).
std::string InputProblem(const std::string& path, InputUse use);

// "" when path can be created or overwritten as an output file (it is
// created, empty, by the check); otherwise why not. A WAV file is written
// twice at its start, so it must be a regular file; a raw stream may also go
// to a device or a pipe.
enum class OutputUse { kFile, kStream };
std::string OutputProblem(const std::string& path, OutputUse use);

// True when both paths exist and name one file (a link, another spelling):
// an output opened over an input would destroy it before it is read.
bool IsSameFile(const std::string& a, const std::string& b);

// The size of a regular file, 0 when it has none.
uint64_t FileSize(const std::string& path);

bool IsValidUtf8(const std::string& text);
// True when text ends with suffix (lower case ASCII), whatever the case of
// its letters: ".mp3" matches "THEME.MP3".
bool EndsWithNoCase(const std::string& text, const std::string& suffix);
// path for messages: bytes that are not UTF-8 and control characters as \xHH.
std::string Printable(const std::string& path);

}  // namespace ksound_tools
