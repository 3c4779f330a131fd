// An output that mixes in real time on its own thread, one period at a time,
// and hands each period to a sink (nothing, a file).
#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/portable/outputs/output.h"

namespace ksound_portable {

class PacedOutput : public Output {
 public:
  explicit PacedOutput(std::shared_ptr<Mixer> mixer);
  ~PacedOutput() override;

  bool Open(const WAVEFORMATEX& format, std::string& reason) override;
  void Start() override;
  void Stop() override;
  uint64_t FramesPlayed() const override;

  static constexpr int kPeriodMilliseconds = 10;

 protected:
  virtual bool OpenSink(const WAVEFORMATEX& format, std::string& reason) = 0;
  virtual void Deliver(const uint8_t* bytes, uint32_t byteCount) = 0;
  virtual void CloseSink() = 0;

 private:
  void Run();
  void StopThread();

  const std::shared_ptr<Mixer> mixer_;
  WAVEFORMATEX format_{};
  std::vector<uint8_t> buffer_;
  uint32_t bufferFrames_ = 0;
  std::atomic<uint64_t> played_{0};

  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::thread thread_;
};

class NullOutput final : public PacedOutput {
 public:
  using PacedOutput::PacedOutput;
  ~NullOutput() override { Stop(); }

 protected:
  bool OpenSink(const WAVEFORMATEX&, std::string&) override { return true; }
  void Deliver(const uint8_t*, uint32_t) override {}
  void CloseSink() override {}
};

}  // namespace ksound_portable
