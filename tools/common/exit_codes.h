// The exit codes every ksound tool shares (tools/README.md has the table).
#pragma once

namespace ksound_tools {

enum ExitCode : int {
  kExitDone = 0,
  // The command line is wrong: an unknown option, a missing or bad value.
  kExitUsage = 1,
  // An input cannot be read (missing, a directory, a FIFO, unreadable, empty,
  // a name the library cannot be given), or the library would refuse it.
  kExitBadInput = 2,
  // An output file cannot be created or written to the end.
  kExitBadOutput = 3,
  // The sound library failed while running: no sound output, or it printed
  // a refusal of its own while playing.
  kExitLibraryFailed = 4,
  // Stopped by a signal: 128 + its number (130 SIGINT, 143 SIGTERM), with
  // every output file complete up to where it stopped.
  kExitSignalBase = 128,
};

}  // namespace ksound_tools
