// The demo scene drawn with --plot: a well-formed SVG that rsvg renders, whose
// state bands sit at the times of the controller's reports, whose level
// curves are the rendered WAV file's, and whose map holds the scene's zones.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "demo_files.h"
#include "plotted_svg.h"
#include "rendered_wav.h"
#include "scene_parser.h"
#include "tool_process.h"

namespace {

// A time in seconds paired with a piece of text. StampedLines puts the whole rest of the line in
// text; StateReportField reuses the struct with one field's value there.
struct Report {
  double time;
  std::string text;  // the line after its time stamp
};

// The stamped lines ksound-play prints: "[   5.62 s] State -> Stoping | ...".
std::vector<Report> StampedLines(const std::string& out) {
  std::vector<Report> lines;
  size_t start = 0;
  while (start < out.size()) {
    // A last line without a newline still counts: end becomes out.size(), and start then steps
    // past it and ends the loop.
    size_t end = out.find('\n', start);
    if (end == std::string::npos) end = out.size();
    const std::string line = out.substr(start, end - start);
    const size_t close = line.find("] ");
    // Lines without a stamp are passed over. atof starts after the bracket, skips the padding and
    // stops at the unit, so "[   5.62 s] ..." gives 5.62.
    if (!line.empty() && line[0] == '[' && close != std::string::npos)
      lines.push_back(Report{std::atof(line.c_str() + 1), line.substr(close + 2)});
    start = end + 1;
  }
  return lines;
}

// The word after key in each state line ("State -> " gives the state,
// "MusicFile -> " the track), with a repeat of the one before dropped.
std::vector<Report> StateReportField(const std::string& out, const std::string& key) {
  std::vector<Report> changes;
  for (const Report& line : StampedLines(out)) {
    if (line.text.compare(0, 9, "State -> ") != 0) continue;
    // key has to occur in every state line, since the result of find is used unchecked.
    const size_t from = line.text.find(key) + key.size();
    // For "State -> Stoping | ..." and the key "State -> ", from is 9 and the bar's space is at
    // 16, so 7 characters are taken. With no bar after the field, the length is huge and substr
    // stops at the end of the line.
    const std::string value = line.text.substr(from, line.text.find(" |", from) - from);
    // Comparing with the last entry alone keeps a value that comes back later: calm, (null), calm
    // stays three changes. A run of equal values keeps the time of its first line.
    if (changes.empty() || changes.back().text != value)
      changes.push_back(Report{line.time, value});
  }
  return changes;
}

// Plays the demo once for the whole suite. The tests share that run's standard output, WAV file
// and picture through the static members, and compare the picture with the other two or with the
// parsed scene.
class DemoScenePlot : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The pointers stay null here. SetUp skips before it touches them, and deleting null in
    // TearDownTestSuite does nothing.
    if (!KSOUND_DEMO_AVAILABLE) return;
    scratch = new ScratchFolder();
    svgPath = scratch->Path() + "demo.svg";
    const std::string wavPath = scratch->Path() + "demo.wav";
    run = new ToolRun(
        RunKsoundPlay({"--scene", DemoFile("demo.scene"), "--plot", svgPath, "--out", wavPath}));
    wav = new RenderedWav();
    svg = new PlottedSvg();
    std::string reason;
    // Read failures are collected instead of asserted here, so that SetUp can report them in each
    // test that gets that far.
    if (!ReadRenderedWav(wavPath, *wav, reason)) problem += reason + "; ";
    if (!svg->Load(svgPath, reason)) problem += reason + "; ";
  }
  static void TearDownTestSuite() {
    delete run;
    delete wav;
    delete svg;
    delete scratch;
    run = nullptr;
    wav = nullptr;
    svg = nullptr;
    scratch = nullptr;
  }

  // The order matters: the demo check comes before run is dereferenced, and the libxml2 skip comes
  // before problem is looked at, so that whatever Load reported in a build without the library
  // fails no test.
  void SetUp() override {
    SKIP_WITHOUT_DEMO();
    ASSERT_EQ(run->exitCode, 0) << run->err;
    if (!KSOUND_HAVE_LIBXML2) GTEST_SKIP() << "built without libxml2";
    ASSERT_TRUE(problem.empty()) << problem;
  }

  // Seconds at x pixels on the timeline.
  static double TimeAt(double x) {
    // Undoes the drawing's scale, which the picture carries in its own attributes. With zero at 50
    // pixels and 80 pixels per second, x = 210 is 2 s.
    const SvgNode* timeline = svg->WithId("timeline");
    return (x - timeline->Number("data-x-at-zero")) / timeline->Number("data-pixels-per-second");
  }

  static ScratchFolder* scratch;
  static std::string svgPath;
  static ToolRun* run;
  static RenderedWav* wav;
  static PlottedSvg* svg;
  static std::string problem;
};

ScratchFolder* DemoScenePlot::scratch = nullptr;
std::string DemoScenePlot::svgPath;
ToolRun* DemoScenePlot::run = nullptr;
RenderedWav* DemoScenePlot::wav = nullptr;
PlottedSvg* DemoScenePlot::svg = nullptr;
std::string DemoScenePlot::problem;

TEST_F(DemoScenePlot, IsWellFormedAndRendersToPng) {
  if (!HaveProgram("xmllint") || !HaveProgram("rsvg-convert"))
    GTEST_SKIP() << "xmllint or rsvg-convert missing (scripts/setup.sh installs them)";
  std::string err;
  EXPECT_EQ(RunCommand("xmllint --noout '" + svgPath + "'", err), 0) << err;
  const std::string png = scratch->Path() + "demo.png";
  ASSERT_EQ(RunCommand("rsvg-convert -o '" + png + "' '" + svgPath + "'", err), 0) << err;
  // A renderer that exits with 0 but writes a complaint still fails the test.
  EXPECT_EQ(err, "");
  std::ifstream file(png, std::ios::binary);
  // A PNG starts with an 8-byte signature, then the IHDR chunk's length and type, then width at
  // byte 16 and height at byte 20. These 24 bytes are enough, and a shorter file leaves the stream
  // not good.
  unsigned char header[24] = {};
  file.read(reinterpret_cast<char*>(header), sizeof header);
  ASSERT_TRUE(file.good());
  EXPECT_EQ(std::string(reinterpret_cast<char*>(header) + 1, 3), "PNG");
  // PNG integers are big-endian: the bytes 0, 0, 4, 176 make 4 * 256 + 176 = 1200.
  const unsigned width = header[16] << 24 | header[17] << 16 | header[18] << 8 | header[19];
  const unsigned height = header[20] << 24 | header[21] << 16 | header[22] << 8 | header[23];
  EXPECT_EQ(width, static_cast<unsigned>(svg->Root()->Number("width")));
  EXPECT_EQ(height, static_cast<unsigned>(svg->Root()->Number("height")));
  // No script, no reference to anything outside the file.
  for (const char* banned : {"script", "image", "foreignObject", "use"})
    EXPECT_TRUE(svg->Named(banned).empty()) << banned;
}

TEST_F(DemoScenePlot, StateBandsSitAtTheTimesOfTheControllersReports) {
  const std::vector<Report> reports = StateReportField(run->out, "State -> ");
  std::vector<const SvgNode*> bands = svg->WithClass("state-band");
  // Sorting by x puts the bands in time order, to pair them with the reports whatever their order
  // in the document.
  std::sort(bands.begin(), bands.end(),
            [](const SvgNode* a, const SvgNode* b) { return a->Number("x") < b->Number("x"); });
  ASSERT_GE(reports.size(), 8u) << run->out;  // the demo walks in and out of the tower
  // Must stop the test on a mismatch, because the loop indexes both lists with i.
  ASSERT_EQ(bands.size(), reports.size());
  for (size_t i = 0; i < bands.size(); ++i) {
    SCOPED_TRACE("band " + std::to_string(i) + " " + reports[i].text);
    EXPECT_EQ(bands[i]->Attribute("data-state"), reports[i].text);
    // Reports are printed to the hundredth of a second; bands start on frames.
    EXPECT_NEAR(TimeAt(bands[i]->Number("x")), reports[i].time, 0.006 + 0.5 / 73);
    // Rounding to hundredths moves a time by at most 0.005: a frame at 5.6167 s is printed as
    // 5.62.
    EXPECT_NEAR(bands[i]->Number("data-start"), reports[i].time, 0.006);
    // A band has to reach the start of the next one, so a gap or an overlap fails. The last runs
    // to the end of the 15-second demo.
    const double end = i + 1 < bands.size() ? reports[i + 1].time : 15.0;
    EXPECT_NEAR(TimeAt(bands[i]->Number("x") + bands[i]->Number("width")), end, 0.006 + 0.5 / 73);
  }
}

TEST_F(DemoScenePlot, TrackBandsFollowTheReportedFileInItsZonesTint) {
  // Dropping "(null)" after repeats were merged keeps two plays of one track apart when a stop
  // lies between them: calm, (null), tense, (null), calm leaves three entries.
  std::vector<Report> playing;
  for (const Report& track : StateReportField(run->out, "MusicFile -> "))
    if (track.text != "(null)") playing.push_back(track);
  ksound_play::Scene scene;
  std::vector<std::string> errors;
  ASSERT_TRUE(ksound_play::LoadSceneFile(DemoFile("demo.scene"), scene, errors));
  std::vector<const SvgNode*> bands = svg->WithClass("track-band");
  std::sort(bands.begin(), bands.end(),
            [](const SvgNode* a, const SvgNode* b) { return a->Number("x") < b->Number("x"); });
  ASSERT_EQ(bands.size(), playing.size());
  for (size_t i = 0; i < bands.size(); ++i) {
    SCOPED_TRACE(playing[i].text);
    EXPECT_EQ(bands[i]->Attribute("data-track"), playing[i].text);
    EXPECT_NEAR(bands[i]->Number("data-start"), playing[i].time, 0.006);
    // In the demo each track belongs to one zone: the one whose playlist holds it.
    const size_t zone = static_cast<size_t>(bands[i]->Number("data-zone")) - 1;
    // data-zone counts from 1. A 0 would wrap to a huge index when 1 is taken off, and this check
    // catches it before the lookup.
    ASSERT_LT(zone, scene.zones.size());
    // Track numbers also count from 1, so track 1 is scene.tracks[0].
    const int32_t track = scene.zones[zone].tracks[0];
    EXPECT_EQ(scene.tracks[static_cast<size_t>(track - 1)].path, playing[i].text);
    // The tint tells the zones apart.
    if (i > 0 && bands[i]->Attribute("data-zone") != bands[i - 1]->Attribute("data-zone")) {
      EXPECT_NE(bands[i]->Attribute("fill"), bands[i - 1]->Attribute("fill"));
    }
  }
}

// Works out each frame's RMS level from the WAV samples and compares it with the height of the
// curve, using the scale stored on the panel.
TEST_F(DemoScenePlot, LevelCurvesAreTheRenderedMixPerChannel) {
  const SvgNode* panel = svg->WithId("level-panel");
  ASSERT_NE(panel, nullptr);
  const double zeroY = panel->Number("data-y-at-0-dbfs");
  const double perDb = panel->Number("data-pixels-per-db");
  const double lowest = panel->Number("data-lowest-dbfs");
  const std::vector<const SvgNode*> curves = svg->WithClass("level");
  ASSERT_EQ(curves.size(), 2u);
  ASSERT_EQ(wav->channels, 2);
  // Left and right samples alternate, so half the count is the length of one channel.
  const size_t frames = wav->samples.size() / 2;
  for (const SvgNode* curve : curves) {
    const int channel = curve->Attribute("data-channel") == "left" ? 0 : 1;
    SCOPED_TRACE(curve->Attribute("data-channel"));
    const auto points = PolylinePoints(*curve);
    // One point per frame: 15 s at 60 frames a second.
    ASSERT_EQ(points.size(), 900u);
    int heard = 0;
    for (const auto& point : points) {
      const size_t frame = static_cast<size_t>(std::floor(TimeAt(point.first) * 60));
      const size_t rate = wav->sampleRate;
      // Multiplying before dividing leaves no gap between frames when the rate is no multiple of
      // 60: at 22050, frame 0 is samples 0 to 366 and frame 1 starts at 367. At 48000 a frame has
      // 800 samples.
      const size_t first = frame * rate / 60, end = std::min(frames, (frame + 1) * rate / 60);
      ASSERT_LT(first, end);
      double sum = 0;
      for (size_t i = first; i < end; ++i) {
        const double sample = wav->samples[2 * i + channel];
        sum += sample * sample;
      }
      const double rms = std::sqrt(sum / static_cast<double>(end - first));
      // Full scale is 0 dB and a tenth of it -20 dB. Silence has no finite logarithm, so -1000
      // stands in and is raised to the panel's floor below.
      const double expected = rms > 0 ? 20 * std::log10(rms / 32767) : -1000;
      // y grows downwards in SVG, hence the minus: with 0 dB at y = 100 and 2 pixels per dB, y =
      // 140 is -20 dB.
      const double drawn = -(point.second - zeroY) / perDb;
      if (expected > lowest + 0.1) {
        EXPECT_NEAR(drawn, expected, 0.05) << "frame " << frame;
        ++heard;
      } else {
        // At the floor, or just above it.
        EXPECT_NEAR(drawn, std::max(expected, lowest), 0.05) << "frame " << frame;
      }
    }
    // Most of the demo is heard; the curve is not the floor throughout.
    EXPECT_GT(heard, 500);
  }
}

TEST_F(DemoScenePlot, MapHoldsTheScenesZonesAndTheirLabels) {
  ksound_play::Scene scene;
  std::vector<std::string> errors;
  ASSERT_TRUE(ksound_play::LoadSceneFile(DemoFile("demo.scene"), scene, errors));
  const SvgNode* map = svg->WithId("map-area-1");
  ASSERT_NE(map, nullptr);
  const double originX = map->Number("data-x-origin"), originY = map->Number("data-y-origin");
  const double scale = map->Number("data-pixels-per-unit");
  const std::vector<const SvgNode*> zones = svg->WithClass("zone");
  ASSERT_EQ(zones.size(), scene.zones.size());
  std::string labels;
  for (const SvgNode* label : svg->WithClass("map-label")) labels += label->text + "\n";
  for (size_t i = 0; i < zones.size(); ++i) {
    const ksound_play::SceneZone& zone = scene.zones[i];
    SCOPED_TRACE("zone " + std::to_string(i + 1));
    EXPECT_EQ(zones[i]->Number("data-zone"), static_cast<double>(i + 1));
    // Radius 0 means the zone covers its whole area, so it is drawn as a rectangle and has no
    // centre to check.
    if (zone.radius == 0) {
      EXPECT_EQ(zones[i]->name, "rect");
    } else {
      ASSERT_EQ(zones[i]->name, "ellipse");
      // The tolerance is 0.02 pixels turned into scene units: at 0.1 pixels per unit it is 0.2
      // units.
      EXPECT_NEAR((zones[i]->Number("cx") - originX) / scale, zone.x, 0.02 / scale);
      // Scene y grows upwards and SVG y downwards, so the difference is taken the other way round
      // than for x.
      EXPECT_NEAR((originY - zones[i]->Number("cy")) / scale, zone.y, 0.02 / scale);
      // A zone is half as wide as it is tall: radius 400 reaches 200 units along x and 400 along
      // y.
      EXPECT_NEAR(zones[i]->Number("rx") / scale, zone.radius / 2.0, 0.02 / scale);
      EXPECT_NEAR(zones[i]->Number("ry") / scale, zone.radius, 0.02 / scale);
    }
    // The escapes are the UTF-8 bytes of a middle dot. The space after them matters, since a hex
    // escape would swallow any hex digits that followed.
    const std::string label = "zone " + std::to_string(i + 1) + " \xC2\xB7 weight " +
                              std::to_string(zone.weight) + " \xC2\xB7 " +
                              scene.tracks[static_cast<size_t>(zone.tracks[0] - 1)].path;
    EXPECT_NE(labels.find(label), std::string::npos) << labels;
  }
}

TEST_F(DemoScenePlot, ZoneChangesEffectsAndTheWindowAreWhereTheRunHadThem) {
  // The controller starts each fade-out on the frame the heaviest zone
  // holding the listener changes.
  std::vector<double> fadeOuts;
  for (const Report& report : StateReportField(run->out, "State -> "))
    if (report.text == "Stoping") fadeOuts.push_back(report.time);
  const std::vector<const SvgNode*> changes = svg->WithClass("zone-change");
  ASSERT_EQ(changes.size(), fadeOuts.size());
  for (size_t i = 0; i < changes.size(); ++i)
    EXPECT_NEAR(changes[i]->Number("data-time"), fadeOuts[i], 0.006);

  ksound_play::Scene scene;
  std::vector<std::string> errors;
  ASSERT_TRUE(ksound_play::LoadSceneFile(DemoFile("demo.scene"), scene, errors));
  const std::vector<const SvgNode*> effects = svg->WithClass("effect");
  const std::vector<const SvgNode*> lines = svg->WithClass("effect-line");
  // Effects and their lines are matched to the scene by index, so they must be drawn in the
  // scene's order.
  ASSERT_EQ(effects.size(), scene.effects.size());
  ASSERT_EQ(lines.size(), scene.effects.size());
  // The 1e-9 below keeps a time that lies on a frame from being pushed to the next by
  // floating-point error. A time of 7.01 s is 420.6 frames, so it plays on frame 421, at about
  // 7.017 s.
  for (size_t i = 0; i < effects.size(); ++i) {
    EXPECT_EQ(effects[i]->Attribute("data-name"), scene.effects[i].path);
    // Played on the first frame at or after its time.
    const double played = std::ceil(scene.effects[i].time * 60 - 1e-9) / 60;
    EXPECT_NEAR(effects[i]->Number("data-time"), played, 1e-4);
    EXPECT_NEAR(TimeAt(lines[i]->Number("x1")), played, 0.01);
  }
  const std::vector<const SvgNode*> minimised = svg->WithClass("minimised");
  ASSERT_EQ(minimised.size(), 1u);
  EXPECT_NEAR(minimised[0]->Number("data-start"), 13.0, 1e-4);
  EXPECT_NEAR(minimised[0]->Number("data-end"), 13.5, 1e-4);
  EXPECT_NEAR(TimeAt(minimised[0]->Number("x")), 13.0, 0.01);
}

TEST_F(DemoScenePlot, NoTwoTextsCoverEachOther) {
  size_t texts = 0;
  const std::vector<std::string> together = TextsRunTogether(*svg, texts);
  // Guards against a pass on nothing: with no texts found, the list of overlaps would be empty
  // too.
  EXPECT_GT(texts, 40u);
  EXPECT_TRUE(together.empty()) << ::testing::PrintToString(together);
}

// A walk there and back passes every place twice: each place's times make
// one longer label, side by side with the next place's.
TEST(ScenePlot, TimeLabelsOfAWalkThereAndBackStandApart) {
  SKIP_WITHOUT_DEMO();
  if (!KSOUND_HAVE_LIBXML2) GTEST_SKIP() << "built without libxml2";
  ScratchFolder scratch;
  // The scene names its tracks by bare file name, so copies are put beside it.
  for (const char* file : {"calm.mp3", "tense.mp3"})
    ASSERT_TRUE(Shell("cp " + Quoted(DemoFile(file)) + " " + Quoted(scratch.Path())));
  const std::string scene = WriteTextFile(scratch.Path() + "walk.scene",
                                          "duration 600\n"
                                          "curve 1 0:0 30:10000\n"
                                          "curve 2 0:10000 20:0\n"
                                          "track 1 calm.mp3 fade-in 1 fade-out 2\n"
                                          "track 2 tense.mp3 fade-in 1 fade-out 2\n"
                                          "zone area 1 at 0 0 radius 0 weight 1 tracks 1\n"
                                          "zone area 1 at 1000 0 radius 400 weight 5 tracks 2\n"
                                          "listener 0 area 1 at 0 0\n"
                                          "listener 300 area 1 at 1000 0\n"
                                          "listener 600 area 1 at 0 0\n");
  const std::string picture = scratch.Path() + "walk.svg";
  const ToolRun run = RunKsoundPlay({"--scene", scene, "--plot", picture});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  PlottedSvg svg;
  std::string reason;
  ASSERT_TRUE(svg.Load(picture, reason)) << reason;
  std::string marks;
  for (const SvgNode* label : svg.WithClass("map-label")) marks += label->text + "\n";
  // The listener is at x = 0 at the start and again at 600 s, so that place's label joins both
  // times.
  EXPECT_NE(marks.find("0, 600 s"), std::string::npos) << marks;
  size_t texts = 0;
  const std::vector<std::string> together = TextsRunTogether(svg, texts);
  EXPECT_TRUE(together.empty()) << ::testing::PrintToString(together);
}

}  // namespace
