// Which output KSOUND_OUTPUT names, read afresh each time a device chooses
// its output.
#pragma once

#include <string>

namespace ksound_portable {

enum class OutputKind { kDevice, kNull, kWav, kManual, kNone, kUnknown };

struct OutputChoice {
  OutputKind kind;
  const char* path;  // inside the environment value: the PATH of wav: and manual:, else ""
};

// The output KSOUND_OUTPUT names now. The kernel's clock is set to go with
// it, once here rather than at every reading of the clock: the virtual clock
// for the manual output, the real one for any other.
OutputChoice ChooseOutput();

}  // namespace ksound_portable
