// A small formatter for the controller's UTF-16 reports. Paths are wchar_t
// on Windows and char16_t elsewhere, so the wide printf family cannot serve
// both; this one knows exactly the conversions the reports use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "ksound/com.h"

namespace ksound {

// One argument of FormatWide, matched in order against the conversions.
class WideArg {
 public:
  enum Kind { kNumber, kWideText, kNarrowText };

  WideArg(int32_t value) : kind(kNumber), number(value), wide(nullptr), narrow(nullptr) {}
  WideArg(const KSoundPathChar* text) : kind(kWideText), number(0), wide(text), narrow(nullptr) {}
  WideArg(const char* text) : kind(kNarrowText), number(0), wide(nullptr), narrow(text) {}

  Kind kind;
  int32_t number;
  const KSoundPathChar* wide;
  const char* narrow;
};

// Formats format into out, which holds capacity units, terminator included.
// Conversions: %d (a number, in decimal), %ls (a UTF-16 text), %hs (a narrow
// text, each byte widened to one unit), %% (a percent sign); a null text is
// written as "(null)". A conversion whose argument is missing or of another
// kind writes nothing; any other character after % is written as it stands.
// Returns the length of the whole result, terminator excluded. When that
// does not fit, out receives as much as fits; it is terminated whenever
// capacity is at least 1.
size_t FormatWide(KSoundPathChar* out, size_t capacity, const char* format, const WideArg* args,
                  size_t argCount);
inline size_t FormatWide(KSoundPathChar* out, size_t capacity, const char* format,
                         std::initializer_list<WideArg> args) {
  return FormatWide(out, capacity, format, args.begin(), args.size());
}

// Whether a result of length units is a report text: at least one character,
// and room for it and its terminator in space units.
inline bool FitsReport(size_t length, size_t space) { return length >= 1 && length < space; }

}  // namespace ksound
