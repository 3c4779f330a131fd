// ksound-play --plot on the command line: with a scene or with plain music,
// with or without --out, and what it refuses.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "demo_files.h"
#include "play_options.h"
#include "plotted_svg.h"
#include "tool_process.h"

namespace {

// The pointers in argv borrow the characters of arguments, which lives until Parse returns, so
// options must hold copies and not those pointers. argv gets no closing null, so the parser has to
// go by the count alone.
bool Parse(std::vector<std::string> arguments, ksound_play::PlayOptions& options,
           std::string& error) {
  std::vector<const char*> argv = {"ksound-play"};
  for (const std::string& argument : arguments) argv.push_back(argument.c_str());
  return ksound_play::ParsePlayOptions(static_cast<int>(argv.size()), argv.data(), options, error);
}

TEST(PlotOptions, TakesAPictureWithEitherForm) {
  ksound_play::PlayOptions options;
  std::string error;
  ASSERT_TRUE(Parse({"--scene", "s.scene", "--plot", "p.svg"}, options, error)) << error;
  EXPECT_EQ(options.plot, "p.svg");
  // An empty out beside a set plot shows that asking for a picture does not by itself name a sound
  // file.
  EXPECT_EQ(options.out, "");
  ASSERT_TRUE(Parse({"--plot", "p.svg", "--out", "x.wav", "m.mp3", "e.wav"}, options, error))
      << error;
  EXPECT_EQ(options.plot, "p.svg");
  EXPECT_EQ(options.music, "m.mp3");

  struct Case {
    std::vector<std::string> arguments;
    const char* error;
  };
  const Case cases[] = {
      {{"m.mp3", "--plot"}, "--plot needs a value"},
      {{"--plot", "", "m.mp3"}, "--plot needs a file name"},
      {{"--loop", "--plot", "p.svg", "m.mp3"}, "--loop cannot be drawn with --plot"},
  };
  // The messages are searched for, not compared whole, so the parser may put more text around
  // them.
  for (const Case& item : cases) {
    SCOPED_TRACE(item.error);
    EXPECT_FALSE(Parse(item.arguments, options, error));
    EXPECT_NE(error.find(item.error), std::string::npos) << error;
  }
}

TEST(PlotCommandLine, NamesAPictureThatCannotBeWritten) {
  SKIP_WITHOUT_DEMO();
  const ScratchFolder scratch;
  // The folders no/such are never made, so opening the picture fails whatever rights the test runs
  // with. Names are joined without a slash, which means Path() has to end with one.
  const std::string picture = scratch.Path() + "no/such/folder.svg";
  const ToolRun run = RunKsoundPlay({"--plot", picture, "--scene", DemoFile("short.scene")});
  EXPECT_EQ(run.exitCode, 3);  // an output that cannot be written
  EXPECT_NE(run.err.find("cannot write '" + picture + "'"), std::string::npos) << run.err;
}

TEST(PlotCommandLine, WithoutOutRendersIntoAScratchFileThatIsRemoved) {
  SKIP_WITHOUT_DEMO();
  const ScratchFolder scratch;
  // TMPDIR points at a folder of its own, because the picture lands in the scratch folder itself
  // and would spoil the check that nothing is left behind.
  const std::string temporary = scratch.Path() + "tmp";
  std::filesystem::create_directory(temporary);
  const std::string picture = scratch.Path() + "short.svg";
  // KSOUND_OUTPUT would play on the sound card (there is none here): --plot
  // renders into its scratch file all the same.
  const ToolRun run = RunKsoundPlay({"--scene", DemoFile("short.scene"), "--plot", picture},
                                    {{"TMPDIR", temporary}, {"KSOUND_OUTPUT", "device"}});
  // The run has to succeed before anything else is worth checking: after a failure there may be no
  // picture to load.
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.out.find("wrote " + picture + ": the run mixed at 48000 Hz\n"), std::string::npos)
      << run.out;
  EXPECT_TRUE(std::filesystem::is_empty(temporary));
  // Skipping ends the test here, so the checks that need no XML stand above this line and still
  // run in a build without libxml2.
  if (!KSOUND_HAVE_LIBXML2) GTEST_SKIP() << "built without libxml2";
  PlottedSvg svg;
  std::string reason;
  ASSERT_TRUE(svg.Load(picture, reason)) << reason;
  // One curve for each of two channels. The size is asserted, not just expected, because the next
  // line reads the first element.
  ASSERT_EQ(svg.WithClass("level").size(), 2u);
  // At 60 frames a second, 180 points make three seconds of sound.
  EXPECT_EQ(PolylinePoints(*svg.WithClass("level")[0]).size(), 180u);
  EXPECT_FALSE(svg.WithClass("state-band").empty());
  EXPECT_EQ(svg.WithClass("zone").size(), 2u);
}

TEST(PlotCommandLine, PlainMusicShowsItsTrackEffectsAndLevelButNoMap) {
  SKIP_WITHOUT_DEMO();
  const ScratchFolder scratch;
  const std::string picture = scratch.Path() + "jingle.svg";
  const ToolRun run = RunKsoundPlay(
      {"--plot", picture, DemoFile("jingle.mp3"), DemoFile("chime.wav"), DemoFile("tick.wav")});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  if (!KSOUND_HAVE_LIBXML2) GTEST_SKIP() << "built without libxml2";
  PlottedSvg svg;
  std::string reason;
  ASSERT_TRUE(svg.Load(picture, reason)) << reason;
  const std::vector<const SvgNode*> tracks = svg.WithClass("track-band");
  ASSERT_EQ(tracks.size(), 1u);
  // The attribute carries the path just as it was given on the command line, not only its last
  // part.
  EXPECT_EQ(tracks[0]->Attribute("data-track"), DemoFile("jingle.mp3"));
  const std::vector<const SvgNode*> effects = svg.WithClass("effect");
  ASSERT_EQ(effects.size(), 2u);
  EXPECT_EQ(effects[0]->Attribute("data-name"), DemoFile("chime.wav"));
  // Effects come in the order of the command line, and the second one starts strictly later than
  // the first.
  EXPECT_LT(effects[0]->Number("data-time"), effects[1]->Number("data-time"));
  EXPECT_EQ(svg.WithClass("level").size(), 2u);
  // Zones and controller states come from a scene, so plain music must leave both out and not draw
  // them empty.
  EXPECT_TRUE(svg.WithClass("map").empty());
  EXPECT_TRUE(svg.WithClass("state-band").empty());
  // The music volume as set (full, by default) is drawn.
  ASSERT_EQ(svg.WithClass("master-volume").size(), 1u);
  EXPECT_FALSE(PolylinePoints(*svg.WithClass("master-volume")[0]).empty());
}

}  // namespace
