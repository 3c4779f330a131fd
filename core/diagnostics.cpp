#include "core/diagnostics.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "core/utf16.h"
#include "platform/platform.h"

namespace ksound {

namespace {

// The sink and its user, behind a lock that is held while a line is
// delivered: lines never interleave, and a replaced sink is not called once
// SetDiagnosticSink has returned. The lock is re-entrant, so a sink may set
// the sink. It is never deleted: threads still running at exit may log.
struct SinkState {
  SinkState() { InitializeCriticalSection(&lock); }
  CRITICAL_SECTION lock;
  DiagnosticSink sink = nullptr;
  void* user = nullptr;
};

SinkState& Sink() {
  static SinkState state;
  return state;
}

void Deliver(const char* line) {
  SinkState& state = Sink();
  EnterCriticalSection(&state.lock);
  if (state.sink != nullptr) {
    state.sink(line, state.user);
  } else {
    std::fputs(line, stdout);
    std::fflush(stdout);
  }
  LeaveCriticalSection(&state.lock);
}

// format with its one placeholder replaced by value.
std::string Replacing(const char* format, const char* placeholder, const std::string& value) {
  std::string line(format);
  const size_t at = line.find(placeholder);
  if (at != std::string::npos) line.replace(at, std::strlen(placeholder), value);
  return line;
}

}  // namespace

void SetDiagnosticSink(DiagnosticSink sink, void* user) {
  SinkState& state = Sink();
  EnterCriticalSection(&state.lock);
  state.sink = sink;
  state.user = sink != nullptr ? user : nullptr;
  LeaveCriticalSection(&state.lock);
}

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
