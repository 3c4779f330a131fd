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
// KSoundPortableAdvance counts frames of the primary format; with no device
// open, of DirectSound's default primary rate.
constexpr uint32_t kRateWithoutDevice = 22050;

std::mutex g_startedMutex;
std::vector<std::weak_ptr<ManualOutput>>& StartedOutputs() {
  static std::vector<std::weak_ptr<ManualOutput>> outputs;
  return outputs;
}

// The strong pointers keep the outputs alive through an advance, and the list lock is released
// before an output's own mutex is taken.
std::vector<std::shared_ptr<ManualOutput>> SnapshotStartedOutputs() {
  std::vector<std::shared_ptr<ManualOutput>> snapshot;
  std::lock_guard<std::mutex> lock(g_startedMutex);
  for (const auto& weak : StartedOutputs())
    if (auto output = weak.lock()) snapshot.push_back(std::move(output));
  return snapshot;
}

}  // namespace

ManualOutput::ManualOutput(std::shared_ptr<Mixer> mixer, std::string path, Delivery delivery)
    : mixer(std::move(mixer)), path(std::move(path)), delivery(delivery) {}

ManualOutput::~ManualOutput() { Stop(); }

bool ManualOutput::Open(uint32_t wanted, std::string& reason) {
  std::lock_guard<std::mutex> lock(mutex);
  rate = wanted != 0 ? wanted : kDefaultOutputRate;
  played = 0;
  advanceCarry = 0;
  mixer->SetRate(rate);
  mixer->SetLatencyFrames(0);
  if (path.empty()) return true;
  return file.Open(path, rate, reason);
}

uint32_t ManualOutput::Rate() const {
  std::lock_guard<std::mutex> lock(mutex);
  return rate;
}

void ManualOutput::SetAdvanceRate(uint32_t wanted) {
  std::lock_guard<std::mutex> lock(mutex);
  if (wanted == advanceRate || wanted == 0) return;
  advanceRate = wanted;
  advanceCarry = 0;
}

uint64_t ManualOutput::FramesOfAdvance(unsigned advanceFrames) {
  std::lock_guard<std::mutex> lock(mutex);
  const uint64_t scaled = uint64_t{advanceFrames} * rate + advanceCarry;
  advanceCarry = scaled % advanceRate;
  return scaled / advanceRate;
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
                                   // In the destructor the output's own weak pointer has already
                                   // expired, so it goes as a dead entry; the comparison with this
                                   // serves a Stop while owners remain.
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

uint32_t ManualOutput::FramesToNextPosition(uint32_t limit) const {
  std::lock_guard<std::mutex> lock(mutex);
  // An output that is not started gives limit back and so does not shorten the chunk.
  return started ? mixer->FramesToNextPosition(limit) : limit;
}

bool ManualOutput::RenderChunk(uint32_t count, NotificationQueue& passed, int16_t* pulled) {
  std::lock_guard<std::mutex> lock(mutex);
  if (!started) return false;
  count = std::min(count, kMaxChunkFrames);
  mixer->Render(buffer, count, passed);
  played += count;
  file.Append(buffer, count);
  if (pulled != nullptr)
    std::memcpy(pulled, buffer, size_t{count} * kMixChannels * sizeof(int16_t));
  CaptureFrames(buffer, count);
  return true;
}

void SetSettleBudget(unsigned milliseconds) { g_settleMilliseconds.store(milliseconds); }

void ResetSettleBudget() { g_settleMilliseconds.store(kDefaultSettleMilliseconds); }

void AdvanceManualOutputs(unsigned advanceFrames, PulledFrames* pulled) {
  if (CurrentClockMode() != ClockMode::kVirtual) return;
  const auto settleBy =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(g_settleMilliseconds.load());
  bool settling = WaitForTrackedThreadsIdle(settleBy);

  std::vector<std::shared_ptr<ManualOutput>> outputs;
  try {
    outputs = SnapshotStartedOutputs();
  } catch (const std::bad_alloc&) {
  }
  // The frames asked for are those of the newest device's primary format;
  // every output mixes as many of its own as the newest does.
  // A pull counts the pull output's own frames.
  uint32_t rate = kRateWithoutDevice;
  uint64_t frames = advanceFrames;
  ManualOutput* pulledOutput = nullptr;
  if (!outputs.empty()) {
    rate = outputs.back()->Rate();
    if (pulled != nullptr && outputs.back()->Pulled()) {
      pulledOutput = outputs.back().get();
    } else {
      frames = outputs.back()->FramesOfAdvance(advanceFrames);
    }
  }

  NotificationQueue passed;
  while (frames > 0) {
    // A chunk ends where a play cursor reaches a notification position, so
    // that the thread it wakes acts at that very frame, as it would if the
    // clock ran continuously.
    uint32_t chunk =
        static_cast<uint32_t>(std::min<uint64_t>(frames, ManualOutput::kMaxChunkFrames));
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
      } else if (output->RenderChunk(chunk, passed,
                                     pulled->samples + size_t{pulled->frames} * kMixChannels)) {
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

uint32_t NewestPullRate() {
  std::vector<std::shared_ptr<ManualOutput>> outputs;
  try {
    outputs = SnapshotStartedOutputs();
  } catch (const std::bad_alloc&) {
    return 0;
  }
  return !outputs.empty() && outputs.back()->Pulled() ? outputs.back()->Rate() : 0;
}

}  // namespace ksound_portable

extern "C" KSOUND_EXPORT void KSoundPortableAdvance(unsigned frames) {
  ksound_portable::AdvanceManualOutputs(frames);
}
