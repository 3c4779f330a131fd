// An output that mixes in real time on its own thread, one period at a time,
// and hands each period to the sink it owns (nothing, a file).
#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/portable/outputs/output.h"

namespace ksound_portable {

// Where a paced output's periods go. Called on the pacing thread only while
// the sink is open; never after the output's Stop has returned.
class PeriodSink {
 public:
  virtual ~PeriodSink() = default;
  // Frames of the mix at rate follow.
  virtual bool Open(uint32_t rate, std::string& reason) = 0;
  // count frames of the mix (interleaved stereo).
  virtual void Deliver(const int16_t* frames, uint32_t count) = 0;
  virtual void Close() = 0;
};

// Owns its sink and stops its thread before the sink is closed or destroyed,
// so no sink can be handed a period while it goes.
class PacedOutput final : public Output {
 public:
  PacedOutput(std::shared_ptr<Mixer> mixer, std::unique_ptr<PeriodSink> sink);
  ~PacedOutput() override;

  bool Open(uint32_t rate, std::string& reason) override;
  uint32_t Rate() const override { return rate; }
  void Start() override;
  void Stop() override;
  uint64_t FramesPlayed() const override;

  static constexpr int kPeriodMilliseconds = 10;

 private:
  void Run();
  void StopThread();

  const std::shared_ptr<Mixer> mixer;
  const std::unique_ptr<PeriodSink> sink;
  uint32_t rate = kDefaultOutputRate;
  std::vector<int16_t> buffer;
  uint32_t bufferFrames = 0;
  std::atomic<uint64_t> played{0};

  std::mutex mutex;
  std::condition_variable wake;
  bool stopping = false;
  std::thread thread;
};

class NullSink final : public PeriodSink {
 public:
  bool Open(uint32_t, std::string&) override { return true; }
  void Deliver(const int16_t*, uint32_t) override {}
  void Close() override {}
};

}  // namespace ksound_portable
