// Under node, Emscripten's getpid answers 42 in every program, so the test
// processes CTest runs side by side would share the scratch files they name
// after their process. This one asks node.
#if defined(__EMSCRIPTEN__)
#include <emscripten.h>
#include <unistd.h>

extern "C" pid_t getpid(void) {
  return static_cast<pid_t>(EM_ASM_INT({ return process.pid; }));
}
#endif
