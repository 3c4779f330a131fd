// Which output KSOUND_OUTPUT names, read afresh each time a device chooses
// its output: KIND[@RATE][:PATH], e.g. "device", "manual@44100:out.wav",
// "wav@22050:x.wav", "null@48000".
#pragma once

#include <cstdint>
#include <string>

#include "platform/portable/outputs/output_types.h"

namespace ksound_portable {

// The rates an output can be asked to mix at, in frames per second.
constexpr uint32_t kLowestOutputRate = 8000;
constexpr uint32_t kHighestOutputRate = 192000;

struct OutputChoice {
  const OutputType* type;
  uint32_t rate;     // as named after '@'; 0 when none is, and the output takes its own
  const char* path;  // inside the environment value: the PATH of wav and manual, else ""
};

// Reads value (the whole of KSOUND_OUTPUT; null or empty for the default,
// the sound card). False, with the line to print, for a value it does not
// take: an unknown kind, a path where none belongs or none where one must
// be, a rate that is not a whole number of Hz in the range above.
bool ParseOutputChoice(const char* value, OutputChoice& choice, std::string& refusal);

// The output KSOUND_OUTPUT names now, as ParseOutputChoice reads it. The
// kernel's clock is set to go with it, once here rather than at every
// reading of the clock: the virtual clock for the manual output, the real
// one for any other (and for a refused value).
bool ChooseOutput(OutputChoice& choice, std::string& refusal);

}  // namespace ksound_portable
