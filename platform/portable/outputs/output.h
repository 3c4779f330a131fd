// Where a device's mixed frames go. Each output pulls frames from the mixer
// at its own pace and keeps the count of frames played as its clock. Every
// output plays the mixer's format: 16-bit stereo, at the output's own rate.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/portable/mixer/mixer.h"
#include "platform/portable/win32_types.h"

namespace ksound_portable {

// The rate of the outputs that choose their own (all but the sound card,
// which takes the card's).
constexpr uint32_t kDefaultOutputRate = 48000;

class Output {
 public:
  virtual ~Output() = default;
  // Prepares to play at rate frames per second, or at the output's own rate
  // when rate is 0; false, with the reason, when it cannot.
  virtual bool Open(uint32_t rate, std::string& reason) = 0;
  // The rate it plays at once open.
  virtual uint32_t Rate() const = 0;
  virtual void Start() = 0;
  // Returns once no mix is running and none will run until the next Start.
  virtual void Stop() = 0;
  // Frames played since Open.
  virtual uint64_t FramesPlayed() const = 0;
  // The rate of the frames that KSoundPortableAdvance counts (those of the
  // primary buffer's format); only outputs on virtual time use it.
  virtual void SetAdvanceRate(uint32_t) {}
};

}  // namespace ksound_portable
