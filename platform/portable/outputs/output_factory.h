// Opens the output that KSOUND_OUTPUT chose for a device.
#pragma once

#include <memory>
#include <string>

#include "platform/portable/outputs/output.h"
#include "platform/portable/outputs/output_choice.h"

namespace ksound_portable {

// The output chosen, opened at its rate (or its own) and not yet started;
// null when it cannot open. A sound card that does not open falls back to
// its fallback (the null output) at the rate asked for, with one line on
// standard error, and choice.type becomes the fallback's.
std::shared_ptr<Output> OpenOutput(OutputChoice& choice, const std::shared_ptr<Mixer>& mixer);

}  // namespace ksound_portable
