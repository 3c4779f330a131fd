/*
 * Judges a path from what stat and a trial open report, and returns either a short clause for a
 * message or an empty string when nothing is wrong. The input and output checks go from the
 * broadest fault to the narrowest, so the first that applies is the one told. Printable and the
 * library input check share one test for valid UTF-8. Nothing is kept between calls, so an answer
 * holds for the moment of the check.
 */
#include "file_checks.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/utf16.h"

namespace ksound_tools {
namespace {

const char* KindName(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

}  // namespace

// An embedded NUL is refused as well, since C calls such as stat would stop at it and see a
// shorter name.
bool IsValidUtf8(const std::string& text) {
  // The library's own conversions replace what is not UTF-8, so a name
  // survives the round trip exactly when it is valid.
  return ksound::Utf16ToUtf8(ksound::Utf8ToUtf16(text).c_str()) == text &&
         text.find('\0') == std::string::npos;
}

// Only text is lowered, so a suffix with a capital letter matches nothing.
bool EndsWithNoCase(const std::string& text, const std::string& suffix) {
  if (text.size() < suffix.size()) return false;
  for (size_t i = 0; i < suffix.size(); ++i) {
    char c = text[text.size() - suffix.size() + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != suffix[i]) return false;
  }
  return true;
}

std::string Printable(const std::string& path) {
  const bool valid = IsValidUtf8(path);
  std::string out;
  for (const char c : path) {
    const auto byte = static_cast<unsigned char>(c);
    // Validity is judged for the whole path: one bad byte has all the bytes from 0x80 up escaped.
    // The bytes C3 A9 alone pass through, but C3 A9 FF becomes \xC3\xA9\xFF.
    if (byte < 0x20 || byte == 0x7F || (!valid && byte >= 0x80)) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
      out += escaped;
    } else {
      out += c;
    }
  }
  return out;
}

std::string InputProblem(const std::string& path, InputUse use) {
  if (path.empty()) return "an empty file name";
  struct stat info;
  if (::stat(path.c_str(), &info) != 0) {
    return errno == ENOENT ? "no such file" : std::strerror(errno);
  }
  if (S_ISDIR(info.st_mode)) return "is a directory";
  const bool regular = S_ISREG(info.st_mode);
  if (!regular && use != InputUse::kStream)
    return std::string("is ") + KindName(info.st_mode) + ", not a regular file";
  // A pipe or device is not opened here: a FIFO's writer would take the
  // check for its reader, and meet no reader once it closes.
  if (!regular) {
    if (::access(path.c_str(), R_OK) != 0) return std::strerror(errno);
  } else {
    const int descriptor = ::open(path.c_str(), O_RDONLY);
    if (descriptor < 0) return std::strerror(errno);
    ::close(descriptor);
  }
  // Size is tested for regular files only, as st_size does not tell what a pipe or device will
  // deliver.
  if (regular && info.st_size == 0) return "is empty";
  if (use == InputUse::kLibrary && !IsValidUtf8(path))
    return "the name is not valid UTF-8, and the library takes UTF-16 paths: rename the file";
  return "";
}

std::string OutputProblem(const std::string& path, OutputUse use) {
  if (path.empty()) return "an empty file name";
  struct stat info;
  // A failed stat is no fault here, since the output may not exist yet; fopen then decides.
  if (::stat(path.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) return "is a directory";
    if (!S_ISREG(info.st_mode) && use == OutputUse::kFile)
      return std::string("is ") + KindName(info.st_mode) + ", not a regular file";
  }
  // Mode "wb" empties an existing file, so compare the output with the inputs through IsSameFile
  // before calling this.
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return std::strerror(errno);
  std::fclose(file);
  return "";
}

// Device and inode together identify a file, whatever the spelling of its path.
bool IsSameFile(const std::string& a, const std::string& b) {
  struct stat first;
  struct stat second;
  return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 &&
         first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

uint64_t FileSize(const std::string& path) {
  struct stat info;
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return 0;
  return static_cast<uint64_t>(info.st_size);
}

}  // namespace ksound_tools
