/*
 * Converts path text by forwarding to ksound's UTF-8/UTF-16 routines.
 */
#include "ksound/os_file_system.h"

#include "core/utf16.h"

KSoundString KSoundToUtf16(const std::string& utf8) { return ksound::Utf8ToUtf16(utf8); }

// No length is passed, so text must be zero-terminated.
std::string KSoundToUtf8(const KSoundPathChar* text) { return ksound::Utf16ToUtf8(text); }
