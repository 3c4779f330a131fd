#include "core/diagnostics.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "core/locked_callback.h"
#include "core/utf16.h"

namespace ksound {

namespace {

// The sink and its user. The lock is held while a line is delivered: lines
// never interleave, and a replaced sink is not called once SetDiagnosticSink
// has returned. It is re-entrant, so a sink may set the sink.
LockedCallback<DiagnosticSink>& Sink() {
  static LockedCallback<DiagnosticSink> sink;
  return sink;
}

void Deliver(const char* line) {
  Sink().With([line](const LockedCallback<DiagnosticSink>::Setting& now) {
    if (now.callback != nullptr) {
      now.callback(line, now.user);
    } else {
      std::fputs(line, stdout);
      std::fflush(stdout);
    }
  });
}

// format with its one placeholder replaced by value.
std::string Replacing(const char* format, const char* placeholder, const std::string& value) {
  std::string line(format);
  const size_t at = line.find(placeholder);
  if (at != std::string::npos) line.replace(at, std::strlen(placeholder), value);
  return line;
}

}  // namespace

void SetDiagnosticSink(DiagnosticSink sink, void* user) { Sink().Set(sink, user); }

void LogText(const char* text) { Deliver(text); }

void LogWithPath(const char* format, const KSoundPathChar* path) {
  const std::string line =
      Replacing(format, "%ls", path == nullptr ? std::string("(null)") : Utf16ToUtf8(path));
  Deliver(line.c_str());
}

void LogWithCode(const char* format, uint32_t code) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%x", static_cast<unsigned>(code));
  const std::string line = Replacing(format, "%x", digits);
  Deliver(line.c_str());
}

}  // namespace ksound
