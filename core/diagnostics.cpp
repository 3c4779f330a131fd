#include "core/diagnostics.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "core/utf16.h"

namespace ksound {

namespace {

// Writes format with its one placeholder replaced by value.
void WriteReplacing(const char* format, const char* placeholder, const std::string& value) {
  const char* at = std::strstr(format, placeholder);
  if (at == nullptr) {
    std::fputs(format, stdout);
  } else {
    std::fwrite(format, 1, static_cast<size_t>(at - format), stdout);
    std::fwrite(value.data(), 1, value.size(), stdout);
    std::fputs(at + std::strlen(placeholder), stdout);
  }
  std::fflush(stdout);
}

}  // namespace

void LogText(const char* text) {
  std::fputs(text, stdout);
  std::fflush(stdout);
}

void LogWithPath(const char* format, const KSoundPathChar* path) {
  WriteReplacing(format, "%ls", path == nullptr ? std::string("(null)") : Utf16ToUtf8(path));
}

void LogWithCode(const char* format, uint32_t code) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%x", static_cast<unsigned>(code));
  WriteReplacing(format, "%x", digits);
}

}  // namespace ksound
