// What every tool answers to --version.
#pragma once

#include <cstdio>

namespace ksound_tools {

// "NAME (ksound) VERSION\n" on standard output.
void PrintVersion(const char* name);

}  // namespace ksound_tools
