/*
 * Turns numbers into report text; only a count of exactly 1 keeps its unit singular, so 0 gives "0
 * bytes".
 */
#include "report_words.h"

#include <cstdio>

namespace ksound_asset {

std::string SecondsText(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f s", seconds);
  return text;
}

std::string Count(uint64_t count, const char* unit) {
  return std::to_string(count) + " " + unit + (count == 1 ? "" : "s");
}

}  // namespace ksound_asset
