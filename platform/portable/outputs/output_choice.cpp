/*
 * Splits the KSOUND_OUTPUT text into kind, rate and path, checks them against the kind's row in
 * the output table, and sets the kernel clock to match. ChooseOutput reads the environment and
 * leaves the parsing to ParseOutputChoice. The path is a pointer into the text itself, so it is
 * good only while that text stays unchanged.
 */
#include "platform/portable/outputs/output_choice.h"

#include <cstdlib>
#include <cstring>

#include "platform/portable/kernel/clock.h"

namespace ksound_portable {
namespace {

// Digits only, within the output rates; false for anything else.
bool ReadRate(const char* begin, const char* end, uint32_t& rate) {
  if (begin == end) return false;
  uint64_t value = 0;
  for (const char* c = begin; c != end; ++c) {
    if (*c < '0' || *c > '9') return false;
    value = value * 10 + static_cast<uint64_t>(*c - '0');
    // Testing after each digit keeps value from overflowing, however long the number is.
    if (value > kHighestOutputRate) return false;
  }
  if (value < kLowestOutputRate) return false;
  rate = static_cast<uint32_t>(value);
  return true;
}

}  // namespace

bool ParseOutputChoice(const char* value, OutputChoice& choice, std::string& refusal) {
  choice = OutputChoice{&DefaultOutputType(), 0, ""};
  if (value == nullptr || *value == '\0') return true;
  // The kind runs to the first '@' or ':'; a path may hold either.
  const char* kindEnd = value + std::strcspn(value, "@:");
  // For manual@44100:out.wav, kindEnd is at '@', rateEnd at ':' and path at out.wav. With no ':',
  // rateEnd and path both rest on the closing null, so path is empty.
  const char* rateEnd = *kindEnd == '@' ? kindEnd + std::strcspn(kindEnd, ":") : kindEnd;
  const bool hasPath = *rateEnd == ':';
  const char* path = hasPath ? rateEnd + 1 : rateEnd;
  const OutputType* named = FindOutputType(value, static_cast<size_t>(kindEnd - value));
  const bool pathFits =
      named != nullptr && (hasPath ? named->takesPath && *path != '\0' : !named->needsPath);
  if (!pathFits || (*kindEnd == '@' && !named->takesRate)) {
    refusal = std::string("ksound: unknown KSOUND_OUTPUT '") + value + "': no driver\n";
    return false;
  }
  choice.type = named;
  choice.path = path;
  if (*kindEnd == '@' && !ReadRate(kindEnd + 1, rateEnd, choice.rate)) {
    refusal = std::string("ksound: KSOUND_OUTPUT '") + value +
              "' names no rate it can mix at (whole Hz from " + std::to_string(kLowestOutputRate) +
              " to " + std::to_string(kHighestOutputRate) + "): no driver\n";
    return false;
  }
  return true;
}

bool ChooseOutput(OutputChoice& choice, std::string& refusal) {
  const bool taken = ParseOutputChoice(std::getenv("KSOUND_OUTPUT"), choice, refusal);
  // A refused value still leaves a type in choice, so taken is tested first to keep that type from
  // selecting the virtual clock.
  SetClockMode(taken && choice.type->virtualTime ? ClockMode::kVirtual : ClockMode::kReal);
  return taken;
}

}  // namespace ksound_portable
