#include "platform/portable/outputs/paced_output.h"

#include <pthread.h>
#if defined(__EMSCRIPTEN__)
#include <emscripten/threading.h>
#endif

#include <algorithm>
#include <chrono>

namespace ksound_portable {

PacedOutput::PacedOutput(std::shared_ptr<Mixer> mixer, std::unique_ptr<PeriodSink> sink)
    : mixer(std::move(mixer)), sink(std::move(sink)) {}

PacedOutput::~PacedOutput() { Stop(); }

bool PacedOutput::Open(uint32_t wanted, std::string& reason) {
  Stop();
  rate = wanted != 0 ? wanted : kDefaultOutputRate;
  played.store(0);
  mixer->SetRate(rate);
  // Mixed as it falls due and gone at once: nothing waits to be heard.
  mixer->SetLatencyFrames(0);
  // Room for a few periods, for catching up after the thread was held up.
  bufferFrames = rate * kPeriodMilliseconds / 1000 * 4 + 1;
  try {
    buffer.assign(static_cast<size_t>(bufferFrames) * kMixChannels, 0);
  } catch (const std::bad_alloc&) {
    reason = "out of memory";
    return false;
  }
  return sink->Open(rate, reason);
}

void PacedOutput::Start() {
  if (thread.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(mutex);
    stopping = false;
  }
  try {
    thread = std::thread(&PacedOutput::Run, this);
  } catch (const std::exception&) {
    // Without a thread the output stays silent and its clock stands still.
  }
}

void PacedOutput::Stop() {
  StopThread();
  sink->Close();
}

void PacedOutput::StopThread() {
  {
    std::lock_guard<std::mutex> lock(mutex);
    stopping = true;
  }
  wake.notify_all();
  if (thread.joinable()) thread.join();
}

uint64_t PacedOutput::FramesPlayed() const { return played.load(); }

void PacedOutput::Run() {
#if defined(__EMSCRIPTEN__)
  emscripten_set_thread_name(pthread_self(), "ksound-mix");
#else
  pthread_setname_np(pthread_self(), "ksound-mix");
#endif
  using Clock = std::chrono::steady_clock;
  const auto period = std::chrono::milliseconds(kPeriodMilliseconds);
  const auto start = Clock::now();
  uint64_t mixed = 0;
  NotificationQueue passed;
  std::unique_lock<std::mutex> lock(mutex);
  while (!stopping) {
    lock.unlock();
    const auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start);
    const uint64_t due = static_cast<uint64_t>(elapsed.count()) * rate / 1000000000u;
    // After a long stall, skip ahead instead of mixing a burst.
    if (due > mixed + bufferFrames) mixed = due - bufferFrames;
    while (mixed < due) {
      const uint32_t frames = static_cast<uint32_t>(std::min<uint64_t>(due - mixed, bufferFrames));
      passed.Clear();
      mixer->Render(buffer.data(), frames, passed);
      sink->Deliver(buffer.data(), frames);
      for (size_t i = 0; i < passed.Count(); ++i) SetEvent(passed.At(i));
      mixed += frames;
      played.store(mixed);
    }
    lock.lock();
    wake.wait_until(lock, Clock::now() + period, [this] { return stopping; });
  }
}

}  // namespace ksound_portable
