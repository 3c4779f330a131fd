// Diagnostic lines on standard output. There is no log file and no level;
// every line is flushed at once so that it interleaves with the game's own
// output in order.
#pragma once

#include <cstdint>

#include "ksound/com.h"

namespace ksound {

void LogText(const char* text);
// format holds one "%ls", replaced by path converted to UTF-8 ("(null)" for
// a null path).
void LogWithPath(const char* format, const KSoundPathChar* path);
// format holds one "%x", replaced by code in lower-case hexadecimal.
void LogWithCode(const char* format, uint32_t code);

}  // namespace ksound
