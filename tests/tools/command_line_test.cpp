// ksound-play as a command: real-time play on the null output, its exit
// codes, and how it reports a bad command line or scene.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "demo_files.h"
#include "mp3_file.h"
#include "tool_process.h"

namespace {

TEST(KsoundPlayRealTime, PlaysAShortTrackInRealTimeOnTheNullOutputAndExits) {
  SKIP_WITHOUT_DEMO();
  ksound::Mp3StreamLength jingle;
  ASSERT_TRUE(ksound_tools::MeasureMp3File(DemoFile("jingle.mp3"), jingle));
  const double end = jingle.Seconds();
  ASSERT_GT(end, 0.5);
  const ToolRun run =
      RunKsoundPlay({DemoFile("jingle.mp3"), DemoFile("tick.wav")}, {{"KSOUND_OUTPUT", "null"}});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  // Paced by the clock, not rushed through; and over once the music is.
  EXPECT_GE(run.seconds, end - 0.05);
  EXPECT_LT(run.seconds, end + 15.0);
  EXPECT_EQ(run.err, "");
}

TEST(KsoundPlayRealTime, PlaysAShortSceneInRealTimeOnTheNullOutputAndExits) {
  SKIP_WITHOUT_DEMO();
  const ToolRun run =
      RunKsoundPlay({"--scene", DemoFile("short.scene")}, {{"KSOUND_OUTPUT", "null"}});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  // 3.0 s is the scene's length, the same total that the status line shows as 0:03.0.
  EXPECT_GE(run.seconds, 3.0 - 0.05);
  EXPECT_LT(run.seconds, 3.0 + 15.0);
  // The step into the tower at 1.5 s fades the first track out.
  const size_t starting = run.out.find("State -> Starting | MusicFile -> calm.mp3");
  // "Stoping" is spelt as the log prints it; correcting it here would make the search fail. The
  // time stamp is part of the search, so a fade that starts at another time is not found.
  const size_t stoping = run.out.find("[   1.50 s] State -> Stoping | MusicFile -> calm.mp3");
  EXPECT_NE(starting, std::string::npos) << run.out;
  // The order check below cannot stand in for this one: npos is the largest size_t, so with
  // starting at 120 and stoping not found, 120 < npos would still pass.
  EXPECT_NE(stoping, std::string::npos) << run.out;
  EXPECT_LT(starting, stoping);
}

// On a terminal, one line redrawn in place with the time and the
// controller's state and track; in a pipe (every other test) nothing.
TEST(KsoundPlayRealTime, ShowsAStatusLineOnlyOnATerminal) {
  SKIP_WITHOUT_DEMO();
  // The terminal is asked for through ToolSetting, so this run goes through RunTool, with the
  // environment set in the same place.
  ToolSetting terminal;
  terminal.environment = {{"KSOUND_OUTPUT", "null"}};
  terminal.terminalStderr = true;
  const ToolRun run = RunTool(PlayProgram(), {"--scene", DemoFile("short.scene")}, terminal);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.err.find("\rplaying: 0:00.0 of 0:03.0"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find(" | State -> Playing | MusicFile -> calm.mp3"), std::string::npos)
      << run.err;
  // Drawn over and over on the same line, which ends once at the end.
  EXPECT_GT(std::count(run.err.begin(), run.err.end(), '\r'), 5);
  EXPECT_EQ(run.err.back(), '\n');
  // The status line belongs to stderr alone, so stdout still holds only the log when it is
  // redirected.
  EXPECT_EQ(run.out.find("playing: "), std::string::npos);

  const ToolRun piped =
      RunKsoundPlay({"--scene", DemoFile("short.scene")}, {{"KSOUND_OUTPUT", "null"}});
  EXPECT_EQ(piped.exitCode, 0);
  EXPECT_EQ(piped.err, "");
}

TEST(KsoundPlayRealTime, StopsALoopCleanlyOnInterrupt) {
  SKIP_WITHOUT_DEMO();
  // A loop does not end by itself, so the program is started without waiting for it and collected
  // after the signal.
  RunningTool running =
      StartKsoundPlay({"--loop", DemoFile("jingle.mp3")}, {{"KSOUND_OUTPUT", "null"}});
  // Gives the program time to start and be playing before the interrupt arrives.
  usleep(800 * 1000);
  // A pid of 0 or -1 would make kill signal the test's own process group or every process it may
  // signal, so a failed start must not get this far.
  if (running.pid > 0) kill(running.pid, SIGINT);
  const ToolRun run = FinishKsoundPlay(running);
  // Stopped, not done: 128 + SIGINT, as a shell reports an interrupt.
  EXPECT_EQ(run.exitCode, 130) << run.err;
  EXPECT_LT(run.seconds, 15.0);
}

// The sound card by default: on a machine without one the library falls
// back to the null output, and its one line is all that is said; the
// sound backend's probing (ALSA's "ALSA lib ..." lines) says nothing.
TEST(KsoundPlayRealTime, TheDefaultOutputSaysAtMostTheLibrarysOneLine) {
  SKIP_WITHOUT_DEMO();
  const ToolRun run = RunKsoundPlay({DemoFile("jingle.mp3")}, {{"KSOUND_OUTPUT", ""}});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err.find("ALSA lib"), std::string::npos) << run.err;
  // No line at all is right where a sound card opens, one line where the library falls back.
  EXPECT_LE(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  if (!run.err.empty()) {
    // rfind with position 0 tries only the start of the string, so the result is 0 exactly when
    // stderr begins with this text.
    EXPECT_EQ(run.err.rfind("ksound: no sound device", 0), 0u) << run.err;
  }
}

TEST(KsoundPlayRealTime, FailsWhenThereIsNoSoundOutput) {
  SKIP_WITHOUT_DEMO();
  // "none" leaves no output at all and ends with exit code 4, while "null" in the tests above
  // plays in real time without a card.
  const ToolRun run = RunKsoundPlay({DemoFile("jingle.mp3")}, {{"KSOUND_OUTPUT", "none"}});
  EXPECT_EQ(run.exitCode, 4);
  EXPECT_NE(run.err.find("no sound output"), std::string::npos) << run.err;
}

// None of the named files is created: bad use must be reported as code 1 before a missing file (2)
// or a missing sound output (4) can be.
TEST(KsoundPlayCommandLine, ReportsBadUseWithExitCodeOne) {
  struct Case {
    std::vector<std::string> arguments;
    const char* message;
  };
  const Case cases[] = {
      {{}, "no MUSIC.mp3 given"},
      {{"--bogus", "a.mp3"}, "unknown option '--bogus'"},
      {{"--volume", "loud", "a.mp3"}, "--volume takes a whole number from 0 to 10000"},
      {{"--out"}, "--out needs a value"},
      {{"--loop", "--out", "x.wav", "a.mp3"}, "--loop cannot be rendered with --out"},
      {{"--scene", "s.scene", "a.mp3"}, "--scene names its own tracks"},
  };
  for (const Case& item : cases) {
    // Names the failing case by its expected message; the EXPECTs let the remaining cases run.
    SCOPED_TRACE(item.message);
    const ToolRun run = RunKsoundPlay(item.arguments, {{"KSOUND_OUTPUT", "none"}});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find(item.message), std::string::npos) << run.err;
  }
}

// Help that was asked for is a success and goes to stdout, while the complaints about bad use go
// to stderr.
TEST(KsoundPlayCommandLine, HelpPrintsTheUsage) {
  const ToolRun run = RunKsoundPlay({"--help"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_NE(run.out.find("usage: ksound-play"), std::string::npos);
  EXPECT_NE(run.out.find("--scene FILE"), std::string::npos);
}

TEST(KsoundPlayCommandLine, NamesTheFileThatCannotBeRead) {
  const ScratchFolder scratch;
  const std::string& folder = scratch.Path();
  // The name is joined on without a separator, so the folder's path has to end in a slash. With
  // the output set to "none", code 2 also shows that the unreadable file is reported ahead of the
  // missing output.
  const ToolRun music = RunKsoundPlay({folder + "missing.mp3"}, {{"KSOUND_OUTPUT", "none"}});
  EXPECT_EQ(music.exitCode, 2);
  EXPECT_NE(music.err.find("ksound-play: " + folder + "missing.mp3: no such file"),
            std::string::npos)
      << music.err;
}

TEST(KsoundPlayCommandLine, NamesAnOutputFileThatCannotBeWritten) {
  SKIP_WITHOUT_DEMO();
  const ScratchFolder scratch;
  // The folders in between do not exist, so opening the file fails with the system's own text,
  // which the message must carry after the path.
  const std::string out = scratch.Path() + "no/such/folder.wav";
  const ToolRun run = RunKsoundPlay({"--out", out, DemoFile("jingle.mp3")});
  EXPECT_EQ(run.exitCode, 3);
  EXPECT_NE(run.err.find("cannot write '" + out + "': No such file or directory"),
            std::string::npos)
      << run.err;
}

TEST(KsoundPlayCommandLine, ReportsEveryBadSceneLineWithItsNumber) {
  const ScratchFolder scratch;
  const std::string& folder = scratch.Path();
  const std::string scene = WriteTextFile(folder + "bad.scene",
                                          "curve 1 0:0 10:10000\n"
                                          "track 1 missing.mp3 fade-in 1 fade-out 1\n"
                                          "zone area 1 at 0 0 radius 0 weight 1 tracks 1\n"
                                          "listener 0 area 1 at 0\n"
                                          "effect soon chime.wav\n");
  const ToolRun run = RunKsoundPlay({"--scene", scene}, {{"KSOUND_OUTPUT", "none"}});
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_NE(run.err.find(scene + ":4: missing listener y"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find(scene + ":5: effect time must be a number of seconds"), std::string::npos)
      << run.err;
}

TEST(KsoundPlayCommandLine, NamesTheSceneLineOfAFileThatCannotBeRead) {
  const ScratchFolder scratch;
  const std::string& folder = scratch.Path();
  const std::string scene = WriteTextFile(folder + "lost.scene",
                                          "curve 1 0:0 10:10000\n"
                                          "\n"
                                          "track 1 missing.mp3 fade-in 1 fade-out 1\n"
                                          "zone area 1 at 0 0 radius 0 weight 1 tracks 1\n");
  const ToolRun run = RunKsoundPlay({"--scene", scene}, {{"KSOUND_OUTPUT", "none"}});
  EXPECT_EQ(run.exitCode, 2);
  // Relative to the scene's folder.
  EXPECT_NE(run.err.find(scene + ":3: 'missing.mp3': no such file (looked for " + folder +
                         "missing.mp3)"),
            std::string::npos)
      << run.err;
}

}  // namespace
