/*
 * Holds the table of outputs and the small functions its rows use to build them around a mixer. A
 * name is looked up in the table, and the row found supplies both the rules for parsing and the
 * create function. The null and wav rows share PacedOutput and differ in the sink; manual and pull
 * share ManualOutput and differ in delivery.
 */
#include "platform/portable/outputs/output_types.h"

#include <cstring>

#include "platform/portable/outputs/manual_output.h"
#include "platform/portable/outputs/paced_output.h"
#include "platform/portable/outputs/sdl_output.h"
#include "platform/portable/outputs/wav_output.h"

namespace ksound_portable {
namespace {

std::shared_ptr<Output> SoundCardOutput(const std::shared_ptr<Mixer>& mixer, const std::string&,
                                        std::string& reason) {
  std::shared_ptr<Output> output = CreateSdlOutput(mixer);
  // A null result carries no explanation of its own, so the reason that OpenOutput prints is
  // supplied here.
  if (!output) reason = "built without SDL2";
  return output;
}

std::shared_ptr<Output> NullOutput(const std::shared_ptr<Mixer>& mixer, const std::string&,
                                   std::string&) {
  return std::make_shared<PacedOutput>(mixer, std::make_unique<NullSink>());
}

std::shared_ptr<Output> WavFileOutput(const std::shared_ptr<Mixer>& mixer, const std::string& path,
                                      std::string&) {
  return std::make_shared<PacedOutput>(mixer, std::make_unique<WavSink>(path));
}

std::shared_ptr<Output> ManualOutputOf(const std::shared_ptr<Mixer>& mixer, const std::string& path,
                                       std::string&) {
  return std::make_shared<ManualOutput>(mixer, path);
}

std::shared_ptr<Output> PullOutputOf(const std::shared_ptr<Mixer>& mixer, const std::string&,
                                     std::string&) {
  // With an empty path, ManualOutput::Open skips the WAV file.
  return std::make_shared<ManualOutput>(mixer, "", ManualOutput::Delivery::kPulled);
}

// Values are matched to OutputType's fields by position, so both orders must change together. The
// device row must stay first, because DefaultOutputType takes index 0 outside WebAssembly.
constexpr OutputType kOutputTypes[] = {
    // name, takes :PATH, needs it, takes @RATE, virtual time, made by, fallback
    {"device", false, false, true, false, SoundCardOutput, "null"},
    {"null", false, false, true, false, NullOutput, nullptr},
    {"wav", true, true, true, false, WavFileOutput, nullptr},
    {"manual", true, false, true, true, ManualOutputOf, nullptr},
    {"pull", false, false, true, true, PullOutputOf, nullptr},
    {"none", false, false, false, false, nullptr, nullptr},
};

}  // namespace

const OutputType* FindOutputType(const char* name, size_t length) {
  // The name need not end at length: for null@48000 it is the whole value, with length 4.
  // Comparing lengths first keeps man from matching manual.
  for (const OutputType& type : kOutputTypes)
    if (std::strlen(type.name) == length && std::strncmp(type.name, name, length) == 0)
      return &type;
  return nullptr;
}

// On WebAssembly the page is the sound card: it pulls the mix.
const OutputType& DefaultOutputType() {
#if defined(__EMSCRIPTEN__)
  return *FindOutputType("pull", 4);
#else
  return kOutputTypes[0];
#endif
}

}  // namespace ksound_portable
