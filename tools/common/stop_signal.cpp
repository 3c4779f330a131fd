#include "stop_signal.h"

#include "exit_codes.h"

namespace ksound_tools {
namespace {

volatile std::sig_atomic_t g_stopSignal = 0;

void RecordStop(int signal) { g_stopSignal = signal; }

}  // namespace

void InstallStopHandlers() {
  struct sigaction action = {};
  action.sa_handler = RecordStop;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  // A reader of standard output that goes away (| head) makes writes fail
  // instead of ending the tool half-way through an output file.
  std::signal(SIGPIPE, SIG_IGN);
}

bool StopRequested() { return g_stopSignal != 0; }

const volatile std::sig_atomic_t& StopFlag() { return g_stopSignal; }

int StopExitCode() { return g_stopSignal == 0 ? 0 : kExitSignalBase + g_stopSignal; }

}  // namespace ksound_tools
