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

  bool Open(const WAVEFORMATEX& format, std::string& reason) override;
  void Start() override;
  void Stop() override;
  uint64_t FramesPlayed() const override;

  // Frames until a play cursor reaches a notification position, at most limit.
  uint32_t FramesToNextPosition(uint32_t limit) const;
  // Mixes frames (at most kMaxChunkFrames) unless stopped; false then.
  bool RenderChunk(uint32_t frames, NotificationQueue& passed);
  WAVEFORMATEX Format() const;

  static constexpr uint32_t kMaxChunkFrames = 256;

 private:
  const std::shared_ptr<Mixer> mixer;
  const std::string path;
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

// The body of KSoundPortableAdvance.
void AdvanceManualOutputs(unsigned frames);

}  // namespace ksound_portable
