// The process's IKSoundDiagnostics: the game's line callback as core's
// diagnostic sink.
#pragma once

#include "ksound/diagnostics.h"

namespace ksound {

// The one object behind IKSoundDiagnostics. It belongs to the process and is
// never freed: the setting outlives every sound system, as core's sink does.
IKSoundDiagnostics* ProcessDiagnostics();

}  // namespace ksound
