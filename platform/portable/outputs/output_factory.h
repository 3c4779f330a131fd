// Opens the output that KSOUND_OUTPUT chose for a device.
#pragma once

#include <memory>
#include <string>

#include "platform/portable/outputs/output.h"
#include "platform/portable/outputs/output_choice.h"

namespace ksound_portable {

// The output of kind, opened for format and not yet started; null when it
// cannot open. A sound card that does not open falls back to the null output
// with one line on standard output, and kind becomes Null.
std::shared_ptr<Output> OpenOutput(OutputKind& kind, const std::string& path,
                                   const std::shared_ptr<Mixer>& mixer, const WAVEFORMATEX& format);

}  // namespace ksound_portable
