/*
 * Builds the words that start a program, and from them one shell string.
 */
#include "support/tool_command.h"

// The emulator's words, ending with "" (made by tests/CMakeLists.txt).
extern const char* const kToolEmulator[];

std::vector<std::string> ToolWords(const std::string& program) {
  std::vector<std::string> words;
  // The slash keeps a program under /build2 from matching the build tree /build.
  const std::string buildTree = std::string(KSOUND_BINARY_DIR) + "/";
  if (program.compare(0, buildTree.size(), buildTree) == 0)
    for (const char* const* word = kToolEmulator; **word != '\0'; ++word) words.push_back(*word);
  words.push_back(program);
  return words;
}

std::string ToolCommand(const std::string& program) {
  std::string command;
  for (const std::string& word : ToolWords(program)) {
    if (!command.empty()) command += ' ';
    command += '\'';
    // No quote can stand inside single quotes, so it's becomes 'it'\''s': close, escaped quote,
    // reopen.
    for (const char c : word) command += c == '\'' ? std::string("'\\''") : std::string(1, c);
    command += '\'';
  }
  return command;
}

bool ToolsRunUnderAnEmulator() { return *kToolEmulator[0] != '\0'; }
