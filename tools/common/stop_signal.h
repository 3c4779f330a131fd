// SIGINT and SIGTERM ask a tool to stop: the handler only records the
// signal, and the tool's loops look at it between pieces of work, so that
// every output is completed before the exit. The handler is installed
// without SA_RESTART, so a read blocked on a pipe or terminal returns at once.
// SIGPIPE is ignored: a closed pipe is a failed write, not a sudden end.
#pragma once

#include <csignal>

namespace ksound_tools {

void InstallStopHandlers();
bool StopRequested();
// The flag itself, for loops that take a reference to it.
const volatile std::sig_atomic_t& StopFlag();
// 128 + the signal that asked for the stop (0 when none did).
int StopExitCode();

}  // namespace ksound_tools
