#include "library_lines.h"

#include <cstdio>

#include "core/diagnostics.h"

namespace ksound_tools {
namespace {

// The object that takes the lines now; changed on the thread that makes and
// ends them, while the library's own lock keeps the sink's calls in step.
LibraryLines* g_taking = nullptr;

}  // namespace

LibraryLines::LibraryLines(Use wanted) : use(wanted), outer(g_taking) {
  g_taking = this;
  ksound::SetDiagnosticSink(Receive, this);
}

LibraryLines::~LibraryLines() {
  g_taking = outer;
  if (outer != nullptr)
    ksound::SetDiagnosticSink(Receive, outer);
  else
    ksound::SetDiagnosticSink(nullptr, nullptr);
}

std::string LibraryLines::Take() {
  std::lock_guard<std::mutex> guard(collectedLock);
  std::string taken;
  taken.swap(collected);
  return taken;
}

void LibraryLines::Receive(const char* line, void* user) {
  LibraryLines* lines = static_cast<LibraryLines*>(user);
  lines->any.store(true);
  if (lines->use == Use::kPassOn) {
    if (std::fputs(line, stdout) < 0 || std::fflush(stdout) != 0) lines->passOnFailed.store(true);
    return;
  }
  std::lock_guard<std::mutex> guard(lines->collectedLock);
  lines->collected += line;
}

}  // namespace ksound_tools
