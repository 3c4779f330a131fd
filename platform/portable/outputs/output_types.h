// The outputs KSOUND_OUTPUT can name, one row each: what the value may say
// of it and how it is made. Another output is one more row (output_types.cpp).
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "platform/portable/outputs/output.h"

namespace ksound_portable {

struct OutputType {
  const char* name;
  bool takesPath;  // ":PATH"
  bool needsPath;
  bool takesRate;  // "@RATE"
  // Runs on the virtual clock, which only KSoundPortableAdvance and
  // KSoundPortablePull move.
  bool virtualTime;
  // Makes it, not yet opened; null, with the reason when there is one, when
  // it cannot be made. A null function is no driver at all.
  std::shared_ptr<Output> (*create)(const std::shared_ptr<Mixer>& mixer, const std::string& path,
                                    std::string& reason);
  // The output opened instead, with a line on standard error, when this one
  // does not open; null for none.
  const char* fallback;
};

// The row of name (its first length characters), or null.
const OutputType* FindOutputType(const char* name, size_t length);
// What an unset or empty KSOUND_OUTPUT means: the sound card (on
// WebAssembly, the pull output).
const OutputType& DefaultOutputType();

}  // namespace ksound_portable
