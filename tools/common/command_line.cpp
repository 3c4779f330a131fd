/*
 * Sorts a tool's arguments into words, flags and options with values, and answers help, version
 * and usage errors itself. ReadCommandLine fills the CommandLine from left to right and returns at
 * the first argument that settles the run, so after a nonzero result it holds only what came
 * before. Has and Value look up what was stored.
 */
#include "command_line.h"

#include <cstdio>

#include "exit_codes.h"

namespace ksound_tools {

bool CommandLine::Has(const char* flag) const {
  for (const std::string& given : flags)
    if (given == flag) return true;
  return false;
}

// The pointer leads into values, so it is good only while that list is left unchanged.
const std::string* CommandLine::Value(const char* option) const {
  const std::string* last = nullptr;
  for (const auto& given : values)
    if (given.first == option) last = &given.second;
  return last;
}

int ReadCommandLine(int argc, char** argv, const char* tool, const char* usage,
                    std::initializer_list<const char*> knownFlags, CommandLine& line,
                    std::initializer_list<const char*> valued) {
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    // "-" alone is a file name (standard output, for ksound-decode).
    if (optionsEnded || argument.size() < 2 || argument[0] != '-') {
      // An empty argument is a word too. A file name that begins with a dash needs "--" before it.
      line.words.push_back(argument);
      continue;
    }
    if (argument == "--") {
      optionsEnded = true;
    } else if (argument == "--help" || argument == "-h") {
      std::fputs(usage, stdout);
      return -1;
    } else if (argument == "--version") {
      PrintVersion(tool);
      return -1;
    } else {
      bool takesValue = false;
      for (const char* option : valued) takesValue = takesValue || argument == option;
      if (takesValue) {
        if (i + 1 >= argc) return UsageError(tool, argument + " needs a value");
        // The next argument is taken whatever it looks like, even "--help" or "--", and ++i keeps
        // the loop from reading it again.
        line.values.emplace_back(argument, argv[++i]);
        continue;
      }
      bool known = false;
      for (const char* flag : knownFlags) known = known || argument == flag;
      if (!known) return UsageError(tool, "unknown option '" + argument + "'");
      line.flags.push_back(argument);
    }
  }
  return 0;
}

int UsageError(const char* tool, const std::string& problem) {
  std::fprintf(stderr, "%s: %s (%s --help shows the usage)\n", tool, problem.c_str(), tool);
  return kExitUsage;
}

void PrintVersion(const char* name) { std::printf("%s (ksound) %s\n", name, KSOUND_TOOLS_VERSION); }

}  // namespace ksound_tools
