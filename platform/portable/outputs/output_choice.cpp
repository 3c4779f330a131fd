#include "platform/portable/outputs/output_choice.h"

#include <cstdlib>
#include <cstring>

#include "platform/portable/kernel/clock.h"

namespace ksound_portable {
namespace {

OutputChoice ReadChoice() {
  const char* value = std::getenv("KSOUND_OUTPUT");
  if (value == nullptr || *value == '\0' || std::strcmp(value, "device") == 0) {
#if defined(__EMSCRIPTEN__)
    return {OutputKind::kPull, ""};
#else
    return {OutputKind::kDevice, ""};
#endif
  }
  if (std::strcmp(value, "pull") == 0) return {OutputKind::kPull, ""};
  if (std::strcmp(value, "null") == 0) return {OutputKind::kNull, ""};
  if (std::strcmp(value, "none") == 0) return {OutputKind::kNone, ""};
  if (std::strcmp(value, "manual") == 0) return {OutputKind::kManual, ""};
  if (std::strncmp(value, "manual:", 7) == 0) return {OutputKind::kManual, value + 7};
  if (std::strncmp(value, "wav:", 4) == 0 && value[4] != '\0') return {OutputKind::kWav, value + 4};
  return {OutputKind::kUnknown, value};
}

}  // namespace

OutputChoice ChooseOutput() {
  const OutputChoice choice = ReadChoice();
  const bool virtualTime = choice.kind == OutputKind::kManual || choice.kind == OutputKind::kPull;
  SetClockMode(virtualTime ? ClockMode::kVirtual : ClockMode::kReal);
  return choice;
}

}  // namespace ksound_portable
