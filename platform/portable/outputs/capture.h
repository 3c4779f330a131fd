// The in-memory copy of the manual output that tests read back: interleaved
// 16-bit stereo at the output's rate.
#pragma once

#include <cstdint>
#include <vector>

namespace ksound_portable {

void StartCapturing();
void StopCapturing();
std::vector<int16_t> TakeCaptured();
// Keeps count frames of the mix while capturing.
void CaptureFrames(const int16_t* frames, uint32_t count);

}  // namespace ksound_portable
