// Diagnostic lines. There is no log file and no level: each line goes whole
// to the diagnostic sink, by default standard output, where it is flushed at
// once so that it interleaves with the game's own output in order.
#pragma once

#include <cstdint>

#include "ksound/com.h"

namespace ksound {

// Gets each diagnostic line exactly as it would be printed: UTF-8, with its
// tabs and its line end, or without one where the line has none.
using DiagnosticSink = void (*)(const char* line, void* user);
// Process-wide, safe to call from any thread; null restores standard output.
// Once it returns, the sink it replaced is called no more. Lines reach the
// sink one at a time, also from the players' worker threads; a sink may call
// this function itself.
void SetDiagnosticSink(DiagnosticSink sink, void* user);

void LogText(const char* text);
// format holds one "%ls", replaced by path converted to UTF-8 ("(null)" for
// a null path).
void LogWithPath(const char* format, const KSoundPathChar* path);
// format holds one "%x", replaced by code in lower-case hexadecimal.
void LogWithCode(const char* format, uint32_t code);

}  // namespace ksound
