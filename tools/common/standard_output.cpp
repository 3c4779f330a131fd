/*
 * Checks that printed lines reached standard output, and lets a tool send raw bytes there while
 * its printed lines go to standard error. StandardOutputData keeps a duplicate of the original
 * descriptor and points the standard one at standard error until it is destroyed. Its bytes go
 * straight to the duplicate, past stdio's buffer.
 */
#include "standard_output.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "exit_codes.h"

namespace ksound_tools {

int ReportWritten(const char* tool, int code, std::initializer_list<int> replaced, bool lost) {
  if (std::fflush(stdout) == 0 && !std::ferror(stdout) && !lost) return code;
  std::fprintf(stderr, "%s: writing the report to standard output failed\n", tool);
  for (const int replacedCode : replaced)
    if (code == replacedCode) return kExitBadOutput;
  return code;
}

StandardOutputData::StandardOutputData() {
  // Lines still buffered from before would otherwise come out on standard error after the switch.
  std::fflush(stdout);
  data = ::dup(STDOUT_FILENO);
  if (data >= 0) ::dup2(STDERR_FILENO, STDOUT_FILENO);
}

StandardOutputData::~StandardOutputData() {
  if (data < 0) return;
  // Lines printed meanwhile must leave before the switch back, or they would follow the bytes.
  std::fflush(stdout);
  ::dup2(data, STDOUT_FILENO);
  ::close(data);
}

bool StandardOutputData::WriteAll(const char* bytes, size_t size, std::string& error) {
  while (size > 0) {
    const ssize_t written = data < 0 ? -1 : ::write(data, bytes, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      error = std::string("writing to standard output failed: ") +
              (data < 0 ? "it cannot be kept apart" : std::strerror(errno));
      return false;
    }
    // A write may take only part: 60 of 100 bytes leaves 40 for the next round.
    bytes += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

bool StandardOutputData::Write(const std::string& bytes, std::string& error) {
  return WriteAll(bytes.data(), bytes.size(), error);
}

bool StandardOutputData::CopyFile(const std::string& path, std::string& error) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    error = "cannot read back " + path + ": " + std::strerror(errno);
    return false;
  }
  char buffer[64 * 1024];
  bool copied = true;
  size_t got;
  while (copied && (got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
    copied = WriteAll(buffer, got, error);
  if (copied && std::ferror(file)) {
    error = "cannot read back " + path;
    copied = false;
  }
  std::fclose(file);
  return copied;
}

}  // namespace ksound_tools
