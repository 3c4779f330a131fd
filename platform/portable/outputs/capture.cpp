/*
 * Gathers mixed frames in one process-wide vector until a reader takes them away. One mutex guards
 * the vector, and an atomic flag lets CaptureFrames return without locking while capture is off.
 */
#include "platform/portable/outputs/capture.h"

#include <atomic>
#include <mutex>

#include "platform/portable/mixer/mixer.h"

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
  // clear would keep the capacity; swapping with an empty vector frees it.
  std::vector<int16_t>().swap(Captured());
}

std::vector<int16_t> TakeCaptured() {
  std::lock_guard<std::mutex> lock(g_captureMutex);
  std::vector<int16_t> taken;
  taken.swap(Captured());
  return taken;
}

void CaptureFrames(const int16_t* frames, uint32_t count) {
  if (!g_capturing.load()) return;
  std::lock_guard<std::mutex> lock(g_captureMutex);
  // StopCapturing may have run between the first test and the lock; without this second test,
  // frames would land in the vector it just emptied.
  if (!g_capturing.load()) return;
  try {
    Captured().insert(Captured().end(), frames, frames + static_cast<size_t>(count) * kMixChannels);
  } catch (const std::bad_alloc&) {
    // A capture too large for memory ends; the mixing goes on.
    g_capturing.store(false);
  }
}

}  // namespace ksound_portable
