#include "platform/portable/outputs/output_factory.h"

#include <cstdio>

#include "platform/portable/outputs/manual_output.h"
#include "platform/portable/outputs/paced_output.h"
#include "platform/portable/outputs/sdl_output.h"
#include "platform/portable/outputs/wav_output.h"

namespace ksound_portable {
namespace {

std::shared_ptr<Output> Create(OutputKind kind, const std::string& path,
                               const std::shared_ptr<Mixer>& mixer) {
  switch (kind) {
    case OutputKind::kDevice:
      return CreateSdlOutput(mixer);
    case OutputKind::kNull:
      return std::make_shared<PacedOutput>(mixer, std::make_unique<NullSink>());
    case OutputKind::kWav:
      return std::make_shared<PacedOutput>(mixer, std::make_unique<WavSink>(path));
    case OutputKind::kManual:
      return std::make_shared<ManualOutput>(mixer, path);
    case OutputKind::kPull:
      return std::make_shared<ManualOutput>(mixer, "", ManualOutput::Delivery::kPulled);
    default:
      return nullptr;
  }
}

}  // namespace

std::shared_ptr<Output> OpenOutput(OutputKind& kind, const std::string& path,
                                   const std::shared_ptr<Mixer>& mixer,
                                   const WAVEFORMATEX& format) {
  try {
    std::string reason;
    std::shared_ptr<Output> output = Create(kind, path, mixer);
    if (output && output->Open(format, reason)) return output;
    if (kind == OutputKind::kDevice) {
      if (!output) reason = "built without SDL2";
      std::fprintf(stderr, "ksound: no sound device (%s): mixing to the null output\n",
                   reason.c_str());
      kind = OutputKind::kNull;
      output = Create(kind, path, mixer);
      if (output && output->Open(format, reason)) return output;
    } else if (!reason.empty()) {
      std::fprintf(stderr, "ksound: cannot open the output (%s)\n", reason.c_str());
    }
  } catch (const std::bad_alloc&) {
  }
  return nullptr;
}

}  // namespace ksound_portable
