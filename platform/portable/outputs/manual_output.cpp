#include "platform/portable/outputs/manual_output.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <vector>

#include "ksound/portable.h"
#include "platform/portable/kernel/clock.h"
#include "platform/portable/kernel/kernel_objects.h"
#include "platform/portable/outputs/capture.h"

namespace ksound_portable {
namespace {

// A thread that never waits again must not hang the host for longer.
constexpr unsigned kDefaultSettleMilliseconds = 2000;
std::atomic<unsigned> g_settleMilliseconds{kDefaultSettleMilliseconds};
constexpr uint32_t kRateWithoutDevice = 22050;

std::mutex g_startedMutex;
std::vector<std::weak_ptr<ManualOutput>>& StartedOutputs() {
  static std::vector<std::weak_ptr<ManualOutput>> outputs;
  return outputs;
}

std::vector<std::shared_ptr<ManualOutput>> SnapshotStartedOutputs() {
  std::vector<std::shared_ptr<ManualOutput>> snapshot;
  std::lock_guard<std::mutex> lock(g_startedMutex);
  for (const auto& weak : StartedOutputs())
    if (auto output = weak.lock()) snapshot.push_back(std::move(output));
  return snapshot;
}

int16_t FromEightBits(uint8_t value) { return static_cast<int16_t>((value - 128) * 256); }

// Frames of format as 16-bit stereo: 8-bit samples widened, mono on both
// sides (the mix is in the host's byte order).
void WriteStereo16(const uint8_t* bytes, uint32_t count, const WAVEFORMATEX& format, int16_t* out) {
  const bool wide = format.wBitsPerSample == 16;
  if (format.nChannels == 2) {
    if (wide) {
      std::memcpy(out, bytes, size_t{count} * 2 * sizeof(int16_t));
    } else {
      for (size_t i = 0; i < size_t{count} * 2; ++i) out[i] = FromEightBits(bytes[i]);
    }
  } else if (wide) {
    for (size_t frame = 0; frame < count; ++frame) {
      int16_t sample;
      std::memcpy(&sample, bytes + 2 * frame, sizeof sample);
      out[2 * frame] = out[2 * frame + 1] = sample;
    }
  } else {
    for (size_t frame = 0; frame < count; ++frame)
      out[2 * frame] = out[2 * frame + 1] = FromEightBits(bytes[frame]);
  }
}

}  // namespace

ManualOutput::ManualOutput(std::shared_ptr<Mixer> mixer, std::string path, Delivery delivery)
    : mixer(std::move(mixer)), path(std::move(path)), delivery(delivery) {}

ManualOutput::~ManualOutput() { Stop(); }

bool ManualOutput::Open(const WAVEFORMATEX& wanted, std::string& reason) {
  std::lock_guard<std::mutex> lock(mutex);
  format = wanted;
  played = 0;
  mixer->SetLatencyFrames(0);
  if (path.empty()) return true;
  return file.Open(path, wanted, reason);
}

void ManualOutput::Start() {
  {
    std::lock_guard<std::mutex> lock(mutex);
    started = true;
  }
  std::lock_guard<std::mutex> lock(g_startedMutex);
  try {
    StartedOutputs().push_back(weak_from_this());
  } catch (const std::bad_alloc&) {
  }
}

void ManualOutput::Stop() {
  {
    std::lock_guard<std::mutex> lock(g_startedMutex);
    auto& outputs = StartedOutputs();
    outputs.erase(std::remove_if(outputs.begin(), outputs.end(),
                                 [this](const std::weak_ptr<ManualOutput>& weak) {
                                   const auto output = weak.lock();
                                   return !output || output.get() == this;
                                 }),
                  outputs.end());
  }
  std::lock_guard<std::mutex> lock(mutex);
  started = false;
  file.Close();
}

uint64_t ManualOutput::FramesPlayed() const {
  std::lock_guard<std::mutex> lock(mutex);
  return played;
}

WAVEFORMATEX ManualOutput::Format() const {
  std::lock_guard<std::mutex> lock(mutex);
  return format;
}

uint32_t ManualOutput::FramesToNextPosition(uint32_t limit) const {
  std::lock_guard<std::mutex> lock(mutex);
  return started ? mixer->FramesToNextPosition(limit) : limit;
}

bool ManualOutput::RenderChunk(uint32_t count, NotificationQueue& passed, int16_t* pulled) {
  std::lock_guard<std::mutex> lock(mutex);
  if (!started) return false;
  count = std::min(count, kMaxChunkFrames);
  mixer->Render(buffer, count, passed);
  played += count;
  file.Append(buffer, count * format.nBlockAlign);
  if (pulled != nullptr) WriteStereo16(buffer, count, format, pulled);
  CaptureFrames(buffer, count, format);
  return true;
}

void SetSettleBudget(unsigned milliseconds) { g_settleMilliseconds.store(milliseconds); }

void ResetSettleBudget() { g_settleMilliseconds.store(kDefaultSettleMilliseconds); }

void AdvanceManualOutputs(unsigned frames, PulledFrames* pulled) {
  if (CurrentClockMode() != ClockMode::kVirtual) return;
  const auto settleBy =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(g_settleMilliseconds.load());
  bool settling = WaitForTrackedThreadsIdle(settleBy);

  std::vector<std::shared_ptr<ManualOutput>> outputs;
  try {
    outputs = SnapshotStartedOutputs();
  } catch (const std::bad_alloc&) {
  }
  // The frames are those of the newest device's primary format.
  const uint32_t rate =
      outputs.empty() ? kRateWithoutDevice : outputs.back()->Format().nSamplesPerSec;
  ManualOutput* const pulledOutput =
      pulled != nullptr && !outputs.empty() && outputs.back()->Pulled() ? outputs.back().get()
                                                                        : nullptr;

  NotificationQueue passed;
  while (frames > 0) {
    // A chunk ends where a play cursor reaches a notification position, so
    // that the thread it wakes acts at that very frame, as it would if the
    // clock ran continuously.
    uint32_t chunk = std::min<uint32_t>(frames, ManualOutput::kMaxChunkFrames);
    for (const auto& output : outputs) chunk = output->FramesToNextPosition(chunk);
    // Likewise where a library thread's timed wait ends.
    uint64_t timeout = 0;
    if (EarliestVirtualDeadline(&timeout)) {
      const uint64_t untilDeadline = FramesUntilVirtualMillisecond(timeout, rate);
      if (untilDeadline > 0 && untilDeadline < chunk) chunk = static_cast<uint32_t>(untilDeadline);
    }
    passed.Clear();
    for (const auto& output : outputs) {
      if (output.get() != pulledOutput) {
        output->RenderChunk(chunk, passed);
      } else if (output->RenderChunk(chunk, passed, pulled->samples + 2 * size_t{pulled->frames})) {
        pulled->frames += chunk;
      }
    }
    AdvanceVirtualClock(chunk, rate);
    ExpireVirtualTimeouts(VirtualMilliseconds());
    if (settling) settling = WaitForTrackedThreadsIdle(settleBy);
    // One event at a time, each waker settled before the next: a thread sees
    // its notifications in the order the play cursors passed them.
    for (size_t i = 0; i < passed.Count(); ++i) {
      SetEvent(passed.At(i));
      if (settling) settling = WaitForTrackedThreadsIdle(settleBy);
    }
    frames -= chunk;
  }
  if (settling) WaitForTrackedThreadsIdle(settleBy);
}

bool NewestPullFormat(WAVEFORMATEX& format) {
  std::vector<std::shared_ptr<ManualOutput>> outputs;
  try {
    outputs = SnapshotStartedOutputs();
  } catch (const std::bad_alloc&) {
    return false;
  }
  if (outputs.empty() || !outputs.back()->Pulled()) return false;
  format = outputs.back()->Format();
  return true;
}

}  // namespace ksound_portable

extern "C" KSOUND_EXPORT void KSoundPortableAdvance(unsigned frames) {
  ksound_portable::AdvanceManualOutputs(frames);
}
