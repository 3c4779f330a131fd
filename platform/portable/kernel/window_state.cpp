// What IsIconic reports: the host tells us through a hook, since there is no
// window system to ask.
#include "platform/portable/kernel/window_state.h"

#include <mutex>
#include <unordered_set>

#include "ksound/portable.h"
#include "platform/portable/kernel.h"

namespace {

std::mutex g_windowsMutex;
std::unordered_set<void*>& MinimisedWindows() {
  static std::unordered_set<void*> windows;
  return windows;
}

}  // namespace

namespace ksound_portable {

void ForgetMinimisedWindows() {
  std::lock_guard<std::mutex> lock(g_windowsMutex);
  MinimisedWindows().clear();
}

}  // namespace ksound_portable

extern "C" KSOUND_EXPORT void KSoundPortableSetWindowMinimised(void* window, int minimised) {
  std::lock_guard<std::mutex> lock(g_windowsMutex);
  try {
    if (minimised != 0)
      MinimisedWindows().insert(window);
    else
      MinimisedWindows().erase(window);
  } catch (const std::bad_alloc&) {
  }
}

BOOL IsIconic(HWND window) {
  std::lock_guard<std::mutex> lock(g_windowsMutex);
  return MinimisedWindows().count(window) != 0 ? TRUE : FALSE;
}
