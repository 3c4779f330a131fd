// The names the threads of this process carry (SetThreadDescription), as a
// debugger shows them.
#pragma once

#include <string>

// How many threads of this process are called name; -1 where the system
// keeps no thread names (before Windows 10).
int ThreadsNamed(const std::wstring& name);
