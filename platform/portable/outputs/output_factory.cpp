/*
 * Makes the chosen output from its table row, opens it and, if either step fails, tries the row's
 * fallback once. The reason string carries the failure from creation or opening to the line on
 * standard error. Running out of memory ends in null like other failures.
 */
#include "platform/portable/outputs/output_factory.h"

#include <cstdio>
#include <cstring>

#include "platform/portable/diagnostics/live_objects.h"

namespace ksound_portable {
namespace {

std::shared_ptr<Output> Create(const OutputType& type, const std::string& path,
                               const std::shared_ptr<Mixer>& mixer, std::string& reason) {
  // A row with no create function gives null and leaves reason empty, so with no fallback either,
  // OpenOutput returns null and prints nothing.
  return type.create != nullptr ? type.create(mixer, path, reason) : nullptr;
}

bool Opened(const std::shared_ptr<Output>& output, uint32_t rate, std::string& reason) {
  if (!output || !output->Open(rate, reason)) return false;
  LiveCounters().outputOpens.fetch_add(1);
  return true;
}

}  // namespace

std::shared_ptr<Output> OpenOutput(OutputChoice& choice, const std::shared_ptr<Mixer>& mixer) {
  try {
    std::string reason;
    std::shared_ptr<Output> output = Create(*choice.type, choice.path, mixer, reason);
    if (Opened(output, choice.rate, reason)) return output;
    const OutputType* fallback =
        choice.type->fallback != nullptr
            ? FindOutputType(choice.type->fallback, std::strlen(choice.type->fallback))
            : nullptr;
    if (fallback != nullptr) {
      std::fprintf(stderr, "ksound: no sound device (%s): mixing to the %s output\n",
                   reason.c_str(), fallback->name);
      // Set before the second try, so the caller finds the fallback's type here even when that try
      // fails too.
      choice.type = fallback;
      output = Create(*choice.type, choice.path, mixer, reason);
      if (Opened(output, choice.rate, reason)) return output;
    } else if (!reason.empty()) {
      std::fprintf(stderr, "ksound: cannot open the output (%s)\n", reason.c_str());
    }
  } catch (const std::bad_alloc&) {
  }
  return nullptr;
}

}  // namespace ksound_portable
