// Conversions between the library's UTF-16 paths and UTF-8.
#pragma once

#include <string>

#include "ksound/com.h"

namespace ksound {

// Unpaired surrogates become U+FFFD. A null path gives an empty string.
std::string Utf16ToUtf8(const KSoundPathChar* text);
// Malformed UTF-8 bytes become U+FFFD.
std::basic_string<KSoundPathChar> Utf8ToUtf16(const std::string& text);
// Length in code units before the terminator; 0 for null.
size_t Utf16Length(const KSoundPathChar* text);

}  // namespace ksound
