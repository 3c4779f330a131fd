/*
 * Prints one line from the tool's name and the version constant.
 */
#include "tool_info.h"

namespace ksound_tools {

void PrintVersion(const char* name) { std::printf("%s (ksound) %s\n", name, KSOUND_TOOLS_VERSION); }

}  // namespace ksound_tools
