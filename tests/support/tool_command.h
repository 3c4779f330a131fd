// How a test starts a program of this build. A cross build's programs run
// under the emulator that CTest runs the tests with (qemu-aarch64 for ARM64,
// node for WebAssembly), and so must the programs the tests start.
#pragma once

#include <string>
#include <vector>

// The words that start program: the emulator's, if any, then its path. Only
// the programs of this build (in its build tree) run under the emulator; the
// system's own (bash, sox) run as they are.
std::vector<std::string> ToolWords(const std::string& program);

// The same words for the shell, each in single quotes.
std::string ToolCommand(const std::string& program);

// True when the tools run under an emulator, whose own memory and speed are
// then what a test of the tool's memory or time would measure.
bool ToolsRunUnderAnEmulator();
