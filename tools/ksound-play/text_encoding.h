// UTF-8 (the command line, scene files, the terminal) to and from UTF-16
// (every path and report of the library).
#pragma once

#include <string>

namespace ksound_play {

// Malformed sequences become U+FFFD.
std::u16string Utf8ToUtf16(const std::string& text);
// Stops at the terminator; unpaired surrogates become U+FFFD.
std::string Utf16ToUtf8(const char16_t* text);

}  // namespace ksound_play
