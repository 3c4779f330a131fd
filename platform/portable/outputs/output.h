// Where a device's mixed frames go. Each output pulls frames from the mixer
// at its own pace and keeps the count of frames played as its clock.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/portable/mixer/mixer.h"
#include "platform/portable/win32_types.h"

namespace ksound_portable {

class Output {
 public:
  virtual ~Output() = default;
  // Prepares to play frames of format; false, with the reason, when it cannot.
  virtual bool Open(const WAVEFORMATEX& format, std::string& reason) = 0;
  virtual void Start() = 0;
  // Returns once no mix is running and none will run until the next Start.
  virtual void Stop() = 0;
  // Frames played since Open.
  virtual uint64_t FramesPlayed() const = 0;
};

}  // namespace ksound_portable
