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

// Where KSoundPortablePull's frames go: interleaved 16-bit stereo.
struct PulledFrames {
  int16_t* samples;  // room for the frames asked for
  uint32_t frames;   // frames written so far
};

class ManualOutput : public Output, public std::enable_shared_from_this<ManualOutput> {
 public:
  // Kept: written to the file, if any. Pulled: handed to KSoundPortablePull.
  enum class Delivery { kKept, kPulled };
  ManualOutput(std::shared_ptr<Mixer> mixer, std::string path, Delivery delivery = Delivery::kKept);
  ~ManualOutput() override;

  bool Open(uint32_t rate, std::string& reason) override;
  uint32_t Rate() const override;
  void Start() override;
  void Stop() override;
  uint64_t FramesPlayed() const override;
  void SetAdvanceRate(uint32_t rate) override;

  // Frames until a play cursor reaches a notification position, at most limit.
  uint32_t FramesToNextPosition(uint32_t limit) const;
  // Mixes count frames (at most kMaxChunkFrames) unless stopped; false
  // then. With pulled, also copies them there.
  bool RenderChunk(uint32_t count, NotificationQueue& passed, int16_t* pulled = nullptr);
  bool Pulled() const { return delivery == Delivery::kPulled; }
  // The frames of this output that advanceFrames frames at the advance rate
  // span, exactly over many calls (the fractions are carried).
  uint64_t FramesOfAdvance(unsigned advanceFrames);

  static constexpr uint32_t kMaxChunkFrames = 256;

 private:
  const std::shared_ptr<Mixer> mixer;
  const std::string path;
  const Delivery delivery;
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

// The body of KSoundPortableAdvance. With pulled (KSoundPortablePull), when
// the newest started output is a pull output, frames counts its own frames
// and they go there; else frames are those of the primary format.
void AdvanceManualOutputs(unsigned frames, PulledFrames* pulled = nullptr);

// The rate of the newest started output when it is a pull output, else 0.
uint32_t NewestPullRate();

}  // namespace ksound_portable
