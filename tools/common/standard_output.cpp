/*
 * Settles a tool's exit code after its printing: the flush brings out failures still hidden in the
 * buffer, and ferror remembers those of earlier writes.
 */
#include "standard_output.h"

#include <cstdio>

#include "exit_codes.h"

namespace ksound_tools {

int ReportWritten(const char* tool, int code, std::initializer_list<int> replaced, bool lost) {
  if (std::fflush(stdout) == 0 && !std::ferror(stdout) && !lost) return code;
  std::fprintf(stderr, "%s: writing the report to standard output failed\n", tool);
  for (const int replacedCode : replaced)
    if (code == replacedCode) return kExitBadOutput;
  return code;
}

}  // namespace ksound_tools
