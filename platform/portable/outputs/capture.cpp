/*
 * Gathers rendered audio as 16-bit samples in one vector behind a mutex while a flag is set.
 * Starting empties the vector and sets the flag, CaptureFrames appends, and taking hands over what
 * has gathered without ending the capture.
 */
#include "platform/portable/outputs/capture.h"

#include <atomic>
#include <cstring>
#include <mutex>

namespace ksound_portable {
namespace {

std::atomic<bool> g_capturing{false};
std::mutex g_captureMutex;
std::vector<int16_t>& Captured() {
  static std::vector<int16_t> captured;
  return captured;
}

}  // namespace

void StartCapturing() {
  std::lock_guard<std::mutex> lock(g_captureMutex);
  Captured().clear();
  g_capturing.store(true);
}

void StopCapturing() {
  std::lock_guard<std::mutex> lock(g_captureMutex);
  g_capturing.store(false);
  // Swapping with an empty vector gives the storage back, where clear() could keep the capacity.
  std::vector<int16_t>().swap(Captured());
}

std::vector<int16_t> TakeCaptured() {
  std::lock_guard<std::mutex> lock(g_captureMutex);
  std::vector<int16_t> taken;
  taken.swap(Captured());
  return taken;
}

void CaptureFrames(const uint8_t* bytes, uint32_t frames, const WAVEFORMATEX& format) {
  if (!g_capturing.load()) return;
  std::lock_guard<std::mutex> lock(g_captureMutex);
  // A stop may come between the lock-free look and the lock, so look again.
  if (!g_capturing.load()) return;
  const size_t samples = static_cast<size_t>(frames) * format.nChannels;
  std::vector<int16_t>& captured = Captured();
  try {
    const size_t start = captured.size();
    captured.resize(start + samples);
    if (format.wBitsPerSample == 16) {
      std::memcpy(captured.data() + start, bytes, samples * sizeof(int16_t));
    } else {
      // Unsigned bytes centre on 128: 128 becomes 0, 255 becomes 32512 and 0 becomes -32768.
      for (size_t i = 0; i < samples; ++i)
        captured[start + i] = static_cast<int16_t>((static_cast<int>(bytes[i]) - 128) * 256);
    }
  } catch (const std::bad_alloc&) {
    // A capture too large for memory ends; the mixing goes on.
    g_capturing.store(false);
  }
}

}  // namespace ksound_portable
