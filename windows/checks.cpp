/*
 * Prints and tallies check results, and turns wide text into ASCII for their messages.
 */
#include "checks.h"

#include <cstdio>

bool Checks::Expect(bool passed, const std::string& name, const std::string& detail) {
  ++count;
  if (passed) {
    std::printf("PASS %s\n", name.c_str());
  } else {
    ++failures;
    std::printf("FAIL %s%s%s\n", name.c_str(), detail.empty() ? "" : ": ", detail.c_str());
  }
  // Flushed per check, so results already printed survive if a later check ends the process
  // abnormally.
  std::fflush(stdout);
  return passed;
}

bool Checks::ExpectEqual(long long actual, long long expected, const std::string& name) {
  return Expect(actual == expected, name,
                "got " + std::to_string(actual) + ", expected " + std::to_string(expected));
}

std::string Printable(const std::wstring& text) {
  std::string out;
  for (wchar_t unit : text) {
    if (unit == L'\n') {
      out += "\\n";
    } else if (unit == L'\t') {
      out += "\\t";
    } else if (unit >= 0x20 && unit < 0x7F) {
      out += static_cast<char>(unit);
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04X", static_cast<unsigned>(unit));
      out += escaped;
    }
  }
  return out;
}
