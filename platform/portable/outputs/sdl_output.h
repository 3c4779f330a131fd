// The default sound card through SDL2's audio callback.
#pragma once

#include <memory>

#include "platform/portable/outputs/output.h"

namespace ksound_portable {

// Null when this build has no SDL2.
std::shared_ptr<Output> CreateSdlOutput(std::shared_ptr<Mixer> mixer);

}  // namespace ksound_portable
