// Virtual time: frames are mixed only when the host calls
// KSoundPortableAdvance, optionally written to a WAV file and to the capture.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "platform/portable/outputs/output.h"
#include "platform/portable/outputs/wav_writer.h"

namespace ksound_portable {

class ManualOutput : public Output, public std::enable_shared_from_this<ManualOutput> {
 public:
  ManualOutput(std::shared_ptr<Mixer> mixer, std::string path);
  ~ManualOutput() override;

  bool Open(uint32_t rate, std::string& reason) override;
  uint32_t Rate() const override;
  void Start() override;
  void Stop() override;
  uint64_t FramesPlayed() const override;
  void SetAdvanceRate(uint32_t rate) override;

  // Frames until a play cursor reaches a notification position, at most limit.
  uint32_t FramesToNextPosition(uint32_t limit) const;
  // Mixes frames (at most kMaxChunkFrames) unless stopped; false then.
  bool RenderChunk(uint32_t frames, NotificationQueue& passed);
  // The frames of this output that advanceFrames frames at the advance rate
  // span, exactly over many calls (the fractions are carried).
  uint64_t FramesOfAdvance(unsigned advanceFrames);

  static constexpr uint32_t kMaxChunkFrames = 256;

 private:
  const std::shared_ptr<Mixer> mixer;
  const std::string path;
  mutable std::mutex mutex;
  uint32_t rate = kDefaultOutputRate;
  uint32_t advanceRate = 22050;  // DirectSound's first primary rate, until set
  uint64_t advanceCarry = 0;     // in frames * advanceRate
  bool started = false;
  uint64_t played = 0;
  WavWriter file;
  int16_t buffer[kMaxChunkFrames * kMixChannels];
};

// How long KSoundPortableAdvance waits, in all, for the threads it woke to
// wait again (real milliseconds; 2000 by default).
void SetSettleBudget(unsigned milliseconds);
void ResetSettleBudget();

// The body of KSoundPortableAdvance.
void AdvanceManualOutputs(unsigned frames);

}  // namespace ksound_portable
