// Virtual time: frames are mixed only when the host calls
// KSoundPortableAdvance or KSoundPortablePull, written to a WAV file (the
// manual output with a path), handed to the host that pulls them (the pull
// output), and kept by the capture.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "platform/portable/outputs/output.h"
#include "platform/portable/outputs/wav_writer.h"

namespace ksound_portable {

// Where an advance puts the frames of the newest pull output: interleaved
// 16-bit stereo, whatever the output's format.
struct PulledFrames {
  int16_t* samples;  // room for two samples per frame advanced
  uint32_t frames;   // frames written so far
};

class ManualOutput : public Output, public std::enable_shared_from_this<ManualOutput> {
 public:
  // Kept: written to the file, if any. Pulled: handed to KSoundPortablePull.
  enum class Delivery { kKept, kPulled };
  ManualOutput(std::shared_ptr<Mixer> mixer, std::string path, Delivery delivery = Delivery::kKept);
  ~ManualOutput() override;

  bool Open(const WAVEFORMATEX& format, std::string& reason) override;
  void Start() override;
  void Stop() override;
  uint64_t FramesPlayed() const override;

  // Frames until a play cursor reaches a notification position, at most limit.
  uint32_t FramesToNextPosition(uint32_t limit) const;
  // Mixes count frames (at most kMaxChunkFrames) unless stopped; false then.
  // With pulled, also writes them there as 16-bit stereo.
  bool RenderChunk(uint32_t count, NotificationQueue& passed, int16_t* pulled = nullptr);
  WAVEFORMATEX Format() const;
  bool Pulled() const { return delivery == Delivery::kPulled; }

  static constexpr uint32_t kMaxChunkFrames = 256;

 private:
  const std::shared_ptr<Mixer> mixer;
  const std::string path;
  const Delivery delivery;
  mutable std::mutex mutex;
  WAVEFORMATEX format{};
  bool started = false;
  uint64_t played = 0;
  WavWriter file;
  uint8_t buffer[kMaxChunkFrames * 4];
};

// How long KSoundPortableAdvance waits, in all, for the threads it woke to
// wait again (real milliseconds; 2000 by default).
void SetSettleBudget(unsigned milliseconds);
void ResetSettleBudget();

// The body of KSoundPortableAdvance and KSoundPortablePull: with pulled, the
// frames of the newest started output, when it is a pull output, go there.
void AdvanceManualOutputs(unsigned frames, PulledFrames* pulled = nullptr);

// The newest started output's format when it is a pull output; false when
// there is none.
bool NewestPullFormat(WAVEFORMATEX& format);

}  // namespace ksound_portable
