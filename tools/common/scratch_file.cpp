/*
 * Creates uniquely named files in the temporary folder and ties each name to an object whose
 * destructor deletes the file. Both classes get theirs from MakeScratchFile, which sets path only
 * on success, so an empty path means there is nothing to remove. A copy of standard input that
 * fails half-way already has its path and is still deleted with its object.
 */
#include "scratch_file.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "stop_signal.h"

namespace ksound_tools {

std::FILE* MakeScratchFile(const char* tool, std::string& path, std::string& problem,
                           const char* suffix) {
  const char* folder = std::getenv("TMPDIR");
  const std::string in = folder != nullptr && *folder != 0 ? folder : "/tmp";
  std::string pattern = in + "/" + tool + "-XXXXXX" + suffix;
  // mkstemps fills in the six X's in place and needs the suffix length to find them: 4 for ".wav".
  const int descriptor = mkstemps(&pattern[0], static_cast<int>(std::strlen(suffix)));
  if (descriptor < 0) {
    problem = "cannot make a scratch file in " + in + ": " + std::strerror(errno);
    return nullptr;
  }
  std::FILE* file = fdopen(descriptor, "w+b");
  if (file == nullptr) {
    problem = std::string("cannot open a scratch file: ") + std::strerror(errno);
    ::close(descriptor);
    // The file exists but path is not set yet, so no destructor would remove it.
    std::remove(pattern.c_str());
    return nullptr;
  }
  path = pattern;
  return file;
}

ScratchFile::~ScratchFile() {
  if (!path.empty()) std::remove(path.c_str());
}

bool ScratchFile::Make(const char* tool, const char* suffix, std::string& problem) {
  std::FILE* file = MakeScratchFile(tool, path, problem, suffix);
  if (file == nullptr) return false;
  std::fclose(file);
  return true;
}

StandardInputCopy::~StandardInputCopy() {
  if (!path.empty()) std::remove(path.c_str());
}

bool StandardInputCopy::Make(const char* tool, std::string& problem) {
  std::FILE* copy = MakeScratchFile(tool, path, problem);
  if (copy == nullptr) return false;
  char buffer[64 * 1024];
  bool whole = true;
  for (;;) {
    if (StopRequested()) {
      whole = false;
      problem = "stopped";
      break;
    }
    const size_t got = std::fread(buffer, 1, sizeof buffer, stdin);
    if (got > 0 && std::fwrite(buffer, 1, got, copy) != got) {
      whole = false;
      problem = "copying standard input to " + path + " failed";
      break;
    }
    if (got < sizeof buffer) {
      // A signal that asked for no stop interrupts the read: go on.
      if (std::ferror(stdin) && errno == EINTR && !StopRequested()) {
        // The error flag stays set until cleared, and would make the later end of input look like
        // a failed read.
        std::clearerr(stdin);
        continue;
      }
      if (std::ferror(stdin)) {
        whole = false;
        problem = std::string("reading standard input failed: ") + std::strerror(errno);
      }
      break;
    }
  }
  // Closing flushes the last buffered bytes, so a full disk may show only here.
  if (std::fclose(copy) != 0 && whole) {
    whole = false;
    problem = "copying standard input to " + path + " failed";
  }
  return whole;
}

}  // namespace ksound_tools
