#include "platform/portable/outputs/paced_output.h"

#include <algorithm>
#include <chrono>

namespace ksound_portable {

PacedOutput::PacedOutput(std::shared_ptr<Mixer> mixer) : mixer_(std::move(mixer)) {}

// The derived output has already stopped and closed its sink by now.
PacedOutput::~PacedOutput() { StopThread(); }

bool PacedOutput::Open(const WAVEFORMATEX& format, std::string& reason) {
  Stop();
  format_ = format;
  played_.store(0);
  // Mixed as it falls due and gone at once: nothing waits to be heard.
  mixer_->SetLatencyFrames(0);
  // Room for a few periods, for catching up after the thread was held up.
  bufferFrames_ = format.nSamplesPerSec * kPeriodMilliseconds / 1000 * 4 + 1;
  try {
    buffer_.assign(static_cast<size_t>(bufferFrames_) * format.nBlockAlign, 0);
  } catch (const std::bad_alloc&) {
    reason = "out of memory";
    return false;
  }
  return OpenSink(format, reason);
}

void PacedOutput::Start() {
  if (thread_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = false;
  }
  try {
    thread_ = std::thread(&PacedOutput::Run, this);
  } catch (const std::exception&) {
    // Without a thread the output stays silent and its clock stands still.
  }
}

void PacedOutput::Stop() {
  StopThread();
  CloseSink();
}

void PacedOutput::StopThread() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

uint64_t PacedOutput::FramesPlayed() const { return played_.load(); }

void PacedOutput::Run() {
  using Clock = std::chrono::steady_clock;
  const uint64_t rate = format_.nSamplesPerSec;
  const auto period = std::chrono::milliseconds(kPeriodMilliseconds);
  const auto start = Clock::now();
  uint64_t mixed = 0;
  NotificationQueue passed;
  std::unique_lock<std::mutex> lock(mutex_);
  while (!stopping_) {
    lock.unlock();
    const auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start);
    const uint64_t due = static_cast<uint64_t>(elapsed.count()) * rate / 1000000000u;
    // After a long stall, skip ahead instead of mixing a burst.
    if (due > mixed + bufferFrames_) mixed = due - bufferFrames_;
    while (mixed < due) {
      const uint32_t frames = static_cast<uint32_t>(std::min<uint64_t>(due - mixed, bufferFrames_));
      passed.Clear();
      mixer_->Render(buffer_.data(), frames, passed);
      Deliver(buffer_.data(), frames * format_.nBlockAlign);
      for (size_t i = 0; i < passed.Count(); ++i) SetEvent(passed.At(i));
      mixed += frames;
      played_.store(mixed);
    }
    lock.lock();
    wake_.wait_until(lock, Clock::now() + period, [this] { return stopping_; });
  }
}

}  // namespace ksound_portable
