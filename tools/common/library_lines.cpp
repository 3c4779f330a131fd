#include "library_lines.h"

#include <cstdio>

#include "shell/sound_diagnostics.h"

namespace ksound_tools {
namespace {

// The object that takes the lines now; changed on the thread that makes and
// ends them, while the library's own lock keeps the callback's calls in step.
LibraryLines* g_taking = nullptr;

// The process's diagnostics, which a game reaches through an ISound; the
// tools take the object itself, as they also take lines where no sound
// system exists, and making one would take over the current one.
IKSoundDiagnostics* Diagnostics() { return ksound::ProcessDiagnostics(); }

}  // namespace

LibraryLines::LibraryLines(Use wanted) : use(wanted), outer(g_taking) {
  g_taking = this;
  Diagnostics()->SetLineCallback(Receive, this);
}

LibraryLines::~LibraryLines() {
  g_taking = outer;
  Diagnostics()->SetLineCallback(outer != nullptr ? Receive : nullptr, outer);
}

std::string LibraryLines::Take() {
  std::lock_guard<std::mutex> guard(collectedLock);
  std::string taken;
  taken.swap(collected);
  return taken;
}

void KSOUND_CALLBACK LibraryLines::Receive(const char* line, void* user) {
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
