// Which output KSOUND_OUTPUT names, read afresh at each call.
#pragma once

#include <string>

namespace ksound_portable {

enum class OutputKind { Device, Null, Wav, Manual, None, Unknown };

struct OutputChoice {
  OutputKind kind;
  const char* path;  // inside the environment value: the PATH of wav: and manual:, else ""
};

OutputChoice SelectedOutput();

}  // namespace ksound_portable
