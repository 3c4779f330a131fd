// Whether what a tool printed on standard output reached it: its lines are
// its result, and a result lost to a full disk or a closed pipe is no
// success.
#pragma once

#include <initializer_list>

namespace ksound_tools {

// Flushes standard output. Returns code when every write to it succeeded
// (and nothing was lost elsewhere on the way, as `lost` says); otherwise
// says so on standard error and returns kExitBadOutput in place of a code
// among `replaced`, the codes whose result is what was printed.
int ReportWritten(const char* tool, int code, std::initializer_list<int> replaced,
                  bool lost = false);

}  // namespace ksound_tools
