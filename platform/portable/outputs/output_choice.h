// Which output KSOUND_OUTPUT names, read afresh each time a device chooses
// its output.
#pragma once

#include <string>

namespace ksound_portable {

enum class OutputKind { kDevice, kNull, kWav, kManual, kPull, kNone, kUnknown };

struct OutputChoice {
  OutputKind kind;
  const char* path;  // inside the environment value: the PATH of wav: and manual:, else ""
};

// The output KSOUND_OUTPUT names now. The kernel's clock is set to go with
// it, once here rather than at every reading of the clock: the virtual clock
// for the manual and pull outputs, the real one for any other. On
// WebAssembly the device is the page, which pulls the mix: there "device"
// and no value at all name the pull output.
OutputChoice ChooseOutput();

}  // namespace ksound_portable
