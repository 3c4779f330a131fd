// ksound-asset on the everyday files that misled a sound designer: streams
// whose format changes, effects cut short, tags and junk inside a stream, a
// float WAV above full scale, a file too large for a sound buffer. Each
// case runs the tool as a user does and says what its words must hold, and
// where the fix writes a file, what the library makes of that file.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "made_files.h"
#include "support/tool_command.h"
#include "rendered_wav.h"
#include "tool_process.h"

namespace {

enum class Said { kOut, kErr };

struct Trial {
  const char* what;
  // The file made: its name tells the tool whether it is music or an effect.
  const char* name;
  // Makes {out} from the two-second tone {in}; shell words.
  const char* make;
  // ksound-asset's arguments: {file} is the file made, {fixed} where fix
  // writes.
  std::vector<std::string> arguments;
  int exitCode;
  Said where;  // the stream the verdict or the refusal goes to
  std::vector<std::string> says;
  std::vector<std::string> neverSays;  // in neither stream
  // For fix: whether {fixed} is there afterwards, and then how long check
  // says it plays (0: not measured).
  bool written = false;
  double fixedSeconds = 0;
};

void PrintTo(const Trial& trial, std::ostream* out) { *out << trial.what; }

// Two streams of the tone joined, the second at another rate or in mono.
#define KSOUND_JOINED(second)                           \
  "lame --silent {in} {out}.a && lame --silent " second \
  " {in} {out}.b && (cat {out}.a {out}.b > {out})"
#define KSOUND_LOUD_FLOAT                                                                   \
  "ffmpeg -loglevel error -f lavfi -i sine=frequency=440:duration=1:sample_rate=22050 -af " \
  "volume=21.6dB -c:a pcm_f32le {out}"

const char kCutShortIma[] =
    "sox {in} -r 22050 -e ima-adpcm {out}.sox.wav && {asset} fix {out}.sox.wav {out} && "
    "truncate -s $(( $(stat -c %s {out}) * 6 / 10 )) {out}";

const Trial kTrials[] = {
    {"a 44.1 kHz stream with a 32 kHz one joined on: check refuses it",
     "made.mp3",
     KSOUND_JOINED("--resample 32"),
     {"check", "{file}"},
     2,
     Said::kOut,
     {"changes format at byte ", "MPEG-1 Layer III, 44100 Hz, 2 channels",
      "MPEG-1 Layer III, 32000 Hz, 2 channels", "ksound-asset fix --cut-at-change"},
     {"loads ("}},
    {"a stereo stream that goes on in mono: check refuses it",
     "made.mp3",
     KSOUND_JOINED("-m m"),
     {"check", "{file}"},
     2,
     Said::kOut,
     {"changes format at byte ", "44100 Hz, 2 channels", "44100 Hz, 1 channel"},
     {"loads ("}},
    {"fix does not cut a stream whose format changes unless asked, and writes nothing",
     "made.mp3",
     KSOUND_JOINED("--resample 32"),
     {"fix", "{file}", "{fixed}"},
     2,
     Said::kErr,
     {"cannot fix: ", "changes format at byte ", "--cut-at-change"},
     {"after the fix"}},
    {"fix --cut-at-change ends the stream where its format changes and says what it drops",
     "made.mp3",
     KSOUND_JOINED("--resample 32"),
     {"fix", "--cut-at-change", "{file}", "{fixed}"},
     0,
     Said::kOut,
     {"cut the stream at byte ", "dropped the last 2.0"},
     {},
     true,
     // The two seconds of the tone: the player trims the padding LAME's tag
     // gives.
     2.00},
    {"an IMA ADPCM effect cut short: check refuses it like a cut-short PCM one",
     "made.wav",
     kCutShortIma,
     {"check", "{file}"},
     2,
     Said::kOut,
     {"is cut short: its data chunk claims 2.02 s", "its blocks hold 1.19 s"},
     {"loads ("}},
    {"fix ends a cut-short IMA ADPCM effect at its last block",
     "made.wav",
     kCutShortIma,
     {"fix", "{file}", "{fixed}"},
     0,
     Said::kOut,
     {"set its data size to the 1.19 s its blocks hold"},
     {"copied unchanged"},
     true,
     1.19},
    {"a stream copied twice with its ID3v2 tag: fix keeps both copies",
     "made.mp3",
     "lame --silent --add-id3v2 --tt Theme {in} {out}.a && (cat {out}.a {out}.a > {out})",
     {"fix", "{file}", "{fixed}"},
     0,
     Said::kOut,
     {"an ID3v2 tag of ", " at byte ", "an ID3v1 tag (128 bytes) at byte "},
     {"other data"},
     true,
     // Twice the tone, the first copy's padding at its start trimmed; the
     // second copy's tag frame plays as a frame of silence, and no end is
     // trimmed, since the stream holds more frames than the first tag counts.
     4.08},
    {"bytes of junk between two streams: fix removes them and keeps the frames after",
     "made.mp3",
     "lame --silent {in} {out}.a && ((cat {out}.a; printf 'JUNK!'; cat {out}.a) > {out})",
     {"fix", "{file}", "{fixed}"},
     0,
     Said::kOut,
     {"5 bytes of other data at byte "},
     {"after the last frame"},
     true,
     4.08},
    {"check names the junk fix removes and what is kept after it",
     "made.mp3",
     "lame --silent {in} {out}.a && ((cat {out}.a; printf 'JUNK!'; cat {out}.a) > {out})",
     {"check", "{file}"},
     2,
     Said::kOut,
     {"ksound-asset fix removes the 5 bytes there and keeps the 2.06 s after them"},
     {"drops what follows the last frame"}},
    {"an ID3v1 tag after frames shorter than itself is a tag to the player too",
     "made.mp3",
     "lame --silent -b 8 --id3v1-only --tt Theme {in} {out}",
     {"check", "{file}"},
     0,
     Said::kOut,
     {"loads (MPEG 2.5 Layer III, 8000 Hz"},
     {"bad sync"}},
    {"an APE tag after the last frame is named as one, its items with it",
     "made.mp3",
     "lame --silent --add-id3v2 --id3v2-only --tt Theme {in} {out} && (printf "
     "'ITEMS-ITEMS-ITEMS-ITEMS-APETAGEX\\320\\007\\000\\000"
     "\\070\\000\\000\\000\\000\\000\\000\\000\\000\\000\\000\\200\\000\\000\\000\\000\\000\\000\\0"
     "00\\000' "
     ">> {out})",
     {"fix", "{file}", "{fixed}"},
     0,
     Said::kOut,
     {"an APE tag of 56 bytes after the last frame"},
     {"other data"},
     true},
    {"a float WAV above full scale: fix says how much it clips",
     "made.wav",
     KSOUND_LOUD_FLOAT,
     {"fix", "{file}", "{fixed}"},
     0,
     Said::kOut,
     {"clipped ", " samples", "--gain", "--normalize"},
     {},
     true},
    {"the float WAV normalised: nothing clips",
     "made.wav",
     KSOUND_LOUD_FLOAT,
     {"fix", "--normalize", "{file}", "{fixed}"},
     0,
     Said::kOut,
     {"normalized"},
     {"clipped"},
     true},
    {"the float WAV made 4 dB quieter: nothing clips",
     "made.wav",
     KSOUND_LOUD_FLOAT,
     {"fix", "--gain", "-4", "{file}", "{fixed}"},
     0,
     Said::kOut,
     {"-4 dB"},
     {"clipped"},
     true},
    {"a PCM effect one byte short: the lengths check gives differ",
     "made.wav",
     "sox {in} -r 22050 -b 16 {out} && truncate -s -1 {out}",
     {"check", "{file}"},
     2,
     Said::kOut,
     {"is cut short", "1 byte"},
     {"claims 2.00 s, the file holds 2.00 s"}},
    {"a PCM effect whose block align does not match: the hint says fix mends it",
     "made.wav",
     "sox {in} -r 22050 -b 16 {out} && printf '\\003' | dd of={out} bs=1 seek=32 conv=notrunc "
     "status=none",
     {"check", "{file}"},
     2,
     Said::kOut,
     {"block align of 3 bytes", "(ksound-asset fix "},
     {}},
    {"a file check cannot read is an error on standard error",
     "made.wav",
     "true",
     {"check", "{file}.missing.wav"},
     2,
     Said::kErr,
     {"missing.wav: no such file"},
     {}},
};

class DesignerTrial : public ::testing::TestWithParam<Trial> {
 protected:
  void SetUp() override {
    if (AssetProgram().empty()) GTEST_SKIP() << "ksound-asset was not built (no libsndfile)";
    SKIP_WITHOUT_COMMANDS("sox lame ffmpeg truncate");
  }
};

// The seconds in "(..., 2.06 s)" at the end of a line of check.
double CheckedSeconds(const std::string& said) {
  const size_t end = said.rfind(" s)");
  if (end == std::string::npos) return 0;
  const size_t start = said.rfind(' ', end - 1);
  return std::atof(said.substr(start + 1, end - start - 1).c_str());
}

TEST_P(DesignerTrial, SaysWhatIsWrongAndWhatItDid) {
  const Trial& trial = GetParam();
  const MadeFiles made(2.0);
  const std::string named = made.Make(trial.name, trial.make);
  const std::string fixed = made.Path(std::string("fixed-") + trial.name);
  std::vector<std::string> arguments;
  for (std::string argument : trial.arguments) {
    for (const auto& fill : {std::make_pair("{file}", named), std::make_pair("{fixed}", fixed)}) {
      const size_t at = argument.find(fill.first);
      if (at != std::string::npos) argument.replace(at, std::strlen(fill.first), fill.second);
    }
    arguments.push_back(argument);
  }

  const ToolRun run = RunTool(AssetProgram(), arguments);
  EXPECT_EQ(run.exitCode, trial.exitCode) << run.out << run.err;
  const std::string& said = trial.where == Said::kOut ? run.out : run.err;
  for (const std::string& words : trial.says)
    EXPECT_NE(said.find(words), std::string::npos) << "'" << words << "' in: " << said;
  for (const std::string& words : trial.neverSays) {
    EXPECT_EQ(run.out.find(words), std::string::npos) << run.out;
    EXPECT_EQ(run.err.find(words), std::string::npos) << run.err;
  }
  if (trial.arguments[0] != "fix") return;
  ASSERT_EQ(std::filesystem::exists(fixed), trial.written);
  if (!trial.written) return;
  const ToolRun after = RunTool(AssetProgram(), {"check", fixed});
  EXPECT_EQ(after.exitCode, 0) << after.out << after.err;
  if (trial.fixedSeconds > 0) {
    EXPECT_NEAR(CheckedSeconds(after.out), trial.fixedSeconds, 0.02) << after.out;
  }
}

INSTANTIATE_TEST_SUITE_P(SoundDesignersFiles, DesignerTrial, ::testing::ValuesIn(kTrials));

// The conversions that level the samples: normalised, the loudest sample is
// full scale; 4 dB down, 1.5 times full scale becomes 0.95 of it.
TEST(DesignerLevels, GainAndNormalizeSetTheLoudestSample) {
  if (AssetProgram().empty()) GTEST_SKIP() << "ksound-asset was not built (no libsndfile)";
  SKIP_WITHOUT_COMMANDS("sox ffmpeg");
  const MadeFiles made(0.5);
  const std::string loud = made.Make(
      "loud.wav",
      "ffmpeg -loglevel error -f lavfi -i sine=frequency=440:duration=1:sample_rate=22050 "
      "-af volume=21.6dB -c:a pcm_f32le {out}");
  const struct {
    std::vector<std::string> options;
    double peak;  // of full scale
  } cases[] = {
      {{"--normalize"}, 1.0},
      {{"--gain", "-4"}, 1.5 * std::pow(10.0, -4.0 / 20)},
      {{}, 1.0},  // clipped there
  };
  for (const auto& item : cases) {
    SCOPED_TRACE(::testing::PrintToString(item.options));
    const std::string out = made.Path("levelled.wav");
    std::vector<std::string> arguments = {"fix"};
    arguments.insert(arguments.end(), item.options.begin(), item.options.end());
    arguments.insert(arguments.end(), {loud, out});
    const ToolRun run = RunTool(AssetProgram(), arguments);
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    RenderedWav wav;
    std::string reason;
    ASSERT_TRUE(ReadRenderedWav(out, wav, reason)) << reason;
    int peak = 0;
    for (const int16_t sample : wav.samples) peak = std::max(peak, std::abs(int{sample}));
    EXPECT_NEAR(peak / 32767.0, item.peak, 0.01);
  }
}

// A fix that cannot end in a file the library loads is refused before it
// writes: run with a limit of one megabyte per written file, a fix that
// wrote the three gigabytes would be killed on the way.
TEST(DesignerLimits, AnEffectTooLargeForASoundBufferIsRefusedBeforeAnythingIsWritten) {
  if (AssetProgram().empty()) GTEST_SKIP() << "ksound-asset was not built (no libsndfile)";
  SKIP_WITHOUT_COMMANDS("sox truncate");
  const MadeFiles made(0.5);
  const std::string huge =
      made.Make("huge.wav",
                "sox {in} -r 22050 -b 16 {out} && printf '\\000\\000\\000\\300' | dd of={out} bs=1 "
                "seek=40 conv=notrunc status=none && truncate -s 3221225516 {out}");
  const std::string out = made.Path("fixed.wav");
  std::vector<std::string> arguments = {"-c", "ulimit -f 1024 && exec \"$@\"", "bash"};
  for (const std::string& word : ToolWords(AssetProgram())) arguments.push_back(word);
  arguments.insert(arguments.end(), {"fix", huge, out});
  const ToolRun run = RunTool("/bin/bash", arguments);
  EXPECT_EQ(run.exitCode, 2) << run.out << run.err;
  EXPECT_NE(run.err.find("more than one sound buffer holds (268435455 bytes"), std::string::npos)
      << run.err;
  EXPECT_FALSE(std::filesystem::exists(out));
}

}  // namespace
