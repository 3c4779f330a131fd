// The command line of the tools that take words and plain flags
// (ksound-decode, ksound-asset), and what every tool answers to --help,
// --version and a bad option.
#pragma once

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace ksound_tools {

struct CommandLine {
  std::vector<std::string> words;  // the arguments that are no option, in order ("-" is one)
  std::vector<std::string> flags;  // the known flags given
  // The known options that take a value, with it, in order.
  std::vector<std::pair<std::string, std::string>> values;
  bool Has(const char* flag) const;
  // The value of option (the last one given), or null.
  const std::string* Value(const char* option) const;
};

// Reads argv: "--" ends the options, "--help" prints usage and "--version"
// the version on standard output. Options in valued take the next argument
// as their value. Returns 0 to go on, -1 when --help or --version was
// answered (exit 0), or kExitUsage after an unknown option or a missing
// value.
int ReadCommandLine(int argc, char** argv, const char* tool, const char* usage,
                    std::initializer_list<const char*> knownFlags, CommandLine& line,
                    std::initializer_list<const char*> valued = {});

// "TOOL: PROBLEM (TOOL --help shows the usage)" on standard error; kExitUsage.
int UsageError(const char* tool, const std::string& problem);

// "NAME (ksound) VERSION\n" on standard output.
void PrintVersion(const char* name);

}  // namespace ksound_tools
