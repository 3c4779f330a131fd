// "-" in every tool: standard input for an input, standard output for an
// output, or a refusal with the reason where the tool needs a file. Whatever
// a tool would have said on standard output then goes to standard error, so
// that the output stays the file's bytes alone.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "made_files.h"
#include "tool_process.h"

namespace {

// The tools the table below runs; ksound-decode appears only in the help test, which calls
// DecodeProgram itself.
enum Tool { kPlay, kAsset };

std::string Program(Tool tool) { return tool == kPlay ? PlayProgram() : AssetProgram(); }

// Reads in binary so that no byte is changed; a file that cannot be opened gives an empty string.
std::string Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Reads four bytes, least significant first, by going from the last to the first: F8 07 00 00
// gives 0x07F8, 2040. The cast to uint8_t keeps a byte such as F8 from being sign-extended over
// the higher bits. The caller must make sure that at + 4 bytes exist.
uint32_t Le32(const std::string& bytes, size_t at) {
  uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<uint8_t>(bytes[at + i]);
  return value;
}

// What standard output must hold.
enum class Output { kNothing, kWav, kSvg, kMp3, kText };

// One run of a tool and what it must give. The table exists before any test has made its files, so
// arguments and stdinFile hold names in braces, which the test replaces with real paths.
struct StreamCase {
  const char* what;
  Tool tool;
  std::vector<std::string> arguments;  // {music}, {tagged}, {scene}, {dir} filled in
  const char* stdinFile;               // "" for /dev/null, else one of the names above
  bool terminalStdout;
  int exitCode;
  Output output;
  const char* err;  // in standard error ("" for anything)
  const char* out;  // for kText: in standard output
};

// Where standard output carries the file itself, the tool's words are looked for in err; where the
// output goes to a named file or is a report, they are looked for in out. The rows that refuse to
// use a stream end with 1 and leave standard output empty, while a file the library would refuse
// gives 2 together with a report.
const StreamCase kCases[] = {
    {"ksound-play --out - writes the WAV file to standard output",
     kPlay,
     {"--out", "-", "{music}"},
     "",
     false,
     0,
     Output::kWav,
     "wrote - (standard output)",
     ""},
    {"ksound-play --plot - writes the picture to standard output, the reports to standard error",
     kPlay,
     {"--plot", "-", "--scene", "{scene}"},
     "",
     false,
     0,
     Output::kSvg,
     "State -> Playing",
     ""},
    {"ksound-play --out - refuses a terminal",
     kPlay,
     {"--out", "-", "{music}"},
     "",
     true,
     1,
     Output::kNothing,
     "standard output is a terminal",
     ""},
    {"ksound-play --scene - reads the scene from standard input",
     kPlay,
     {"--out", "{dir}scene.wav", "--scene", "-"},
     "{scene}",
     false,
     0,
     Output::kText,
     "",
     "State -> Playing"},
    {"ksound-play - refuses standard input as music: the library reads files by name",
     kPlay,
     {"--out", "{dir}music.wav", "-"},
     "{music}",
     false,
     1,
     Output::kNothing,
     "'-': the sound library reads music and effects from files",
     ""},
    {"ksound-asset check - checks standard input",
     kAsset,
     {"check", "-"},
     "{music}",
     false,
     0,
     Output::kText,
     "",
     "-: loads (MPEG-1 Layer III, 44100 Hz, 2 channels"},
    {"ksound-asset check - says what the library refuses in standard input",
     kAsset,
     {"check", "-"},
     "{tagged}",
     false,
     2,
     Output::kText,
     "",
     "-: begins with an ID3v2 tag"},
    {"ksound-asset fix IN - writes the fixed file to standard output",
     kAsset,
     {"fix", "{tagged}", "-"},
     "",
     false,
     0,
     Output::kMp3,
     "-: written from ",
     ""},
    {"ksound-asset fix - OUT fixes standard input",
     kAsset,
     {"fix", "-", "{dir}fixed.mp3"},
     "{tagged}",
     false,
     0,
     Output::kText,
     "",
     "fixed.mp3: written from -: removed an ID3v2 tag"},
    {"ksound-asset fix IN - refuses a terminal",
     kAsset,
     {"fix", "{tagged}", "-"},
     "",
     true,
     1,
     Output::kNothing,
     "standard output is a terminal",
     ""},
    {"ksound-asset check - - refuses to read standard input twice",
     kAsset,
     {"check", "-", "-"},
     "{music}",
     false,
     1,
     Output::kNothing,
     "standard input can be read once",
     ""},
};

// GoogleTest finds this by argument-dependent lookup and names a failing case by its description
// instead of dumping its bytes. It has to stay in the namespace of StreamCase to be found.
void PrintTo(const StreamCase& item, std::ostream* out) { *out << item.what; }

class StandardStreams : public ::testing::TestWithParam<StreamCase> {
 protected:
  // A skip in SetUp keeps the test body from running. It covers the whole table, so the
  // ksound-play rows are skipped too when ksound-asset was not built.
  void SetUp() override {
    if (AssetProgram().empty()) GTEST_SKIP() << "ksound-asset was not built (no libsndfile)";
    SKIP_WITHOUT_COMMANDS("sox lame");
  }
};

// Makes the input files afresh for each row, fills their paths into the row, runs the tool and
// then checks the exit code, standard error and standard output, in that order.
TEST_P(StandardStreams, DashIsTheStandardStreamOrARefusal) {
  const StreamCase& item = GetParam();
  const MadeFiles made(1.0);
  const std::string music = made.Make("music.mp3", "lame --silent {in} {out}");
  // The option makes lame put an ID3v2 tag before the first frame, which is what check must report
  // and fix must remove.
  const std::string tagged = made.Make("tagged.mp3", "lame --silent --add-id3v2 --tt T {in} {out}");
  const std::string scene = WriteTextFile(made.Path("walk.scene"),
                                          "curve 1 0:0 60:10000\n"
                                          "track 1 music.mp3 fade-in 1 fade-out 1\n"
                                          "zone area 1 at 0 0 radius 0 weight 1 tracks 1\n"
                                          "listener 0 area 1 at 0 0\n"
                                          "duration 3\n");
  // Replaces each name in braces once, at its first place, which is enough because no argument
  // holds the same one twice. The text is a copy, so the shared table stays as it is. Text without
  // such a name, like "--out" or "", comes back unchanged.
  auto fill = [&](std::string text) {
    const std::pair<const char*, std::string> fills[] = {
        {"{music}", music}, {"{tagged}", tagged}, {"{scene}", scene}, {"{dir}", made.Folder()}};
    for (const auto& one : fills) {
      const size_t at = text.find(one.first);
      if (at != std::string::npos) text.replace(at, std::strlen(one.first), one.second);
    }
    return text;
  };
  std::vector<std::string> arguments;
  for (const std::string& argument : item.arguments) arguments.push_back(fill(argument));
  ToolSetting setting;
  // An empty name stays empty here, and StartTool then opens /dev/null.
  setting.stdinPath = fill(item.stdinFile);
  setting.terminalStdout = item.terminalStdout;
  // A scene on standard input names its tracks from the working directory.
  setting.directory = made.Folder();
  const ToolRun run = RunTool(Program(item.tool), arguments, setting);

  EXPECT_EQ(run.exitCode, item.exitCode) << run.err;
  // An empty item.err is found at position 0 in any text, so those rows pass whatever the tool
  // reported.
  EXPECT_NE(run.err.find(item.err), std::string::npos) << run.err;
  switch (item.output) {
    case Output::kNothing:
      EXPECT_EQ(run.out, "");
      break;
    case Output::kWav:
      // 44 bytes is the plain WAV header, and the checks below read inside it. The size at 4
      // leaves out the first 8 bytes and the size at 40 counts the samples alone: with 2040 bytes
      // of samples the file has 2084, and the fields hold 2076 and 2040.
      ASSERT_GE(run.out.size(), 44u);
      EXPECT_EQ(run.out.substr(0, 4), "RIFF");
      EXPECT_EQ(Le32(run.out, 4) + 8, run.out.size());
      EXPECT_EQ(Le32(run.out, 40) + 44, run.out.size());
      break;
    case Output::kSvg:
      // Searching backwards from position 0 can match only at the very start, so a report printed
      // ahead of the picture fails the test.
      EXPECT_EQ(run.out.rfind("<?xml", 0), 0u) << run.out.substr(0, 200);
      EXPECT_NE(run.out.find("</svg>"), std::string::npos);
      break;
    case Output::kMp3:
      // The frames of the tagged file, from its first one on.
      ASSERT_GT(run.out.size(), 1000u);
      // An MPEG frame begins with 0xFF, while an ID3v2 tag begins with the letters ID3. Without
      // the cast a signed char would compare as -1.
      EXPECT_EQ(static_cast<uint8_t>(run.out[0]), 0xFF);
      EXPECT_NE(Bytes(tagged).find(run.out.substr(0, 1000)), std::string::npos);
      break;
    case Output::kText:
      EXPECT_NE(run.out.find(item.out), std::string::npos) << run.out;
      break;
  }
}

// Turns each row of the table into a test of its own, so one failing row does not stop the others.
INSTANTIATE_TEST_SUITE_P(EveryTool, StandardStreams, ::testing::ValuesIn(kCases));

TEST(StandardStreamsHelp, EveryToolSaysWhatDashMeans) {
  for (const std::string& program : {PlayProgram(), AssetProgram(), DecodeProgram()}) {
    // AssetProgram gives "" when the tool was not built; the other tools are still checked.
    if (program.empty()) continue;
    SCOPED_TRACE(program);
    const ToolRun help = RunTool(program, {"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("- for standard output"), std::string::npos) << help.out;
    EXPECT_NE(help.out.find("standard input"), std::string::npos) << help.out;
  }
}

}  // namespace
