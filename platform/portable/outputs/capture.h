// The in-memory copy of the manual output that tests read back.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/portable/win32_types.h"

namespace ksound_portable {

void StartCapturing();
void StopCapturing();
std::vector<int16_t> TakeCaptured();
// Keeps frames of format (as 16-bit samples) while capturing.
void CaptureFrames(const uint8_t* bytes, uint32_t frames, const WAVEFORMATEX& format);

}  // namespace ksound_portable
