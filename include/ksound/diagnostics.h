// The callback that takes diagnostic lines in place of standard output.
#pragma once

#include "ksound/com.h"

// Gets one diagnostic line exactly as it would be printed: UTF-8 (paths
// converted from UTF-16), with its tabs and its line end, or without one
// where the line has none. The text is valid only during the call; user is
// the pointer given with the callback.
typedef void(KSOUND_CALLBACK* KSoundLineCallback)(const char* line, void* user);
