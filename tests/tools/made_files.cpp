/*
 * Runs shell commands that synthesize a tone with sox and derive other files from it. The
 * constructor writes the tone whose path Make later puts in for {in}. A failing command is a
 * non-fatal test failure, so Make still returns a path, perhaps to no file.
 */
#include "made_files.h"

#include <sstream>

#include "support/tool_command.h"
#include "tool_process.h"

bool HaveCommands(const std::string& names) {
  std::istringstream words(names);
  std::string name;
  while (words >> name)
    if (!Shell("command -v " + name + " > /dev/null 2>&1")) return false;
  // Names without a single word also end here, as true.
  return true;
}

MadeFiles::MadeFiles(double seconds) {
  // A chord with a slow swell, so that a shift or a lost channel shows.
  const std::string command = "sox -q -n -r 44100 -c 2 -b 16 " + Quoted(Tone()) + " synth " +
                              std::to_string(seconds) +
                              " sine 440 sine 659 remix 1 2 tremolo 3 40 gain -6";
  EXPECT_TRUE(Shell(command)) << command;
}

std::string MadeFiles::Make(const std::string& name, const std::string& command) const {
  std::string expanded = command;
  const std::pair<std::string, std::string> fills[] = {{"{in}", Quoted(Tone())},
                                                       {"{out}", Quoted(Path(name))},
                                                       {"{asset}", ToolCommand(AssetProgram())}};
  // Each search resumes after the inserted text: a path that itself contained the placeholder
  // would otherwise be expanded forever.
  for (const auto& fill : fills)
    for (size_t at = expanded.find(fill.first); at != std::string::npos;
         at = expanded.find(fill.first, at + fill.second.size()))
      expanded.replace(at, fill.first.size(), fill.second);
  EXPECT_TRUE(Shell(expanded + " > /dev/null 2>&1")) << expanded;
  return Path(name);
}
