#include <pthread.h>
#if defined(__EMSCRIPTEN__)
#include <emscripten/threading.h>
#endif

#include "core/thread_name.h"

namespace ksound {

void NameThisThread(const char* name) {
#if defined(__EMSCRIPTEN__)
  // Emscripten has no pthread_setname_np; its thread profiler shows this name.
  emscripten_set_thread_name(pthread_self(), name);
#else
  pthread_setname_np(pthread_self(), name);
#endif
}

}  // namespace ksound
