// The pieces the plot is made of: XML text, the controller's report texts,
// the zone holding the listener, the level of a frame, label placing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "plot_layout.h"
#include "plot_levels.h"
#include "plot_picture.h"
#include "plot_record.h"
#include "plotted_svg.h"
#include "svg_writer.h"
#include "tool_process.h"

namespace {

using namespace ksound_play;

TEST(SvgText, EscapesMarkupAndReplacesWhatXmlCannotHold) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"calm.mp3", "calm.mp3"},
      {"a&b <c> \"d\" 'e'", "a&amp;b &lt;c&gt; &quot;d&quot; &apos;e&apos;"},
      {"tab\tnew\nline", "tab\tnew\nline"},
      {"bell\x01.wav", "bell\xEF\xBF\xBD.wav"},                  // a control character
      {"caf\xC3\xA9 \xE2\x86\x92", "caf\xC3\xA9 \xE2\x86\x92"},  // well-formed UTF-8 stays
      {"bad\xC3", "bad\xEF\xBF\xBD"},                            // cut short
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                  // overlong
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // a surrogate
  };
  for (const Case& c : cases) EXPECT_EQ(XmlEscape(c.in), c.out) << c.in;
}

TEST(SvgText, NumbersHaveAtMostTwoDecimalsAndNoNegativeZero) {
  const std::pair<double, const char*> cases[] = {
      {0, "0"},     {-0.001, "0"},      {12.5, "12.5"}, {1.005e3, "1005"}, {-3.14159, "-3.14"},
      {100, "100"}, {std::nan(""), "0"}};
  for (const auto& c : cases) EXPECT_EQ(SvgNumber(c.first), c.second) << c.first;
}

TEST(PlotRecord, ReadsTheStateReport) {
  ControllerFrame frame;
  ASSERT_TRUE(
      ParseStateReport("State -> Stoping\nMusicFile -> music/calm 2.mp3\nVolume -> 5000", frame));
  EXPECT_EQ(frame.state, "Stoping");
  EXPECT_EQ(frame.track, "music/calm 2.mp3");
  EXPECT_EQ(frame.fadeVolume, 5000);
  ASSERT_TRUE(ParseStateReport("State -> Stop\nMusicFile -> (null)\nVolume -> 0", frame));
  EXPECT_EQ(frame.track, "");
  for (const char* bad : {"", "State -> Stop", "State -> Stop\nMusicFile -> a\nVolume -> x",
                          "Mode -> Stop\nMusicFile -> a\nVolume -> 1"})
    EXPECT_FALSE(ParseStateReport(bad, frame)) << bad;
}

TEST(PlotRecord, ReadsTheZonePlaylistAndItsPlayingEntry) {
  int playing = 7;
  EXPECT_EQ(ParseZonePlaylist("Weight(5)\n1,a.mp3 \n2,b c.mp3 Playing ...\n", playing),
            (std::vector<std::string>{"a.mp3", "b c.mp3"}));
  EXPECT_EQ(playing, 1);
  // A gap in the numbers (an unregistered id) leaves no entry behind.
  EXPECT_EQ(ParseZonePlaylist("Weight(1)\n1,a.mp3 \n3,c.mp3 \n", playing),
            (std::vector<std::string>{"a.mp3", "c.mp3"}));
  EXPECT_EQ(playing, -1);
  EXPECT_TRUE(ParseZonePlaylist("Weight(1)\n", playing).empty());
}

TEST(PlotRecord, HeaviestZoneHoldingTheListener) {
  auto zone = [](int32_t area, int32_t x, int32_t y, int32_t radius, int32_t weight) {
    ReportedZone z;
    z.area = area;
    z.x = x;
    z.y = y;
    z.radius = radius;
    z.weight = weight;
    return z;
  };
  const std::vector<ReportedZone> zones = {
      zone(1, 0, 0, 0, 1),     // area 1 as a whole
      zone(1, 0, 0, 10, 3),    // reaches 5 along x, 10 along y
      zone(1, 0, 0, 10, 3),    // the same, registered later
      zone(1, 100, 0, 40, 4),  // heavier, elsewhere
      zone(2, 0, 0, 0, -1),    // never chosen
      zone(3, 0, 0, 0, 0),     // chosen: weight 0 is not negative
      // The controller takes the differences in 32 bits: INT32_MAX - INT32_MIN
      // is -1 there.
      zone(4, INT32_MIN, INT32_MIN, INT32_MAX, 1),
  };
  struct Case {
    ListenerFrame place;
    int expected;
  };
  const Case cases[] = {
      {{1, 4, 0}, 1},  // 64 < 100: inside, the first of equals
      {{1, 5, 0}, 0},  // 100 is not below 100: on the edge is outside
      {{1, 0, 9}, 1},    {{1, 0, 10}, 0},
      {{1, 100, 19}, 3}, {{1, 100000, -100000}, 0},
      {{2, 0, 0}, -1},   {{3, 5, 5}, 5},
      {{0, 0, 0}, -1},  // no position
      {{9, 0, 0}, -1},   {{4, INT32_MAX, INT32_MAX}, 6},
  };
  for (const Case& c : cases)
    EXPECT_EQ(HeaviestZoneAt(zones, c.place), c.expected)
        << c.place.area << " " << c.place.x << "," << c.place.y;
}

TEST(PlotLevels, RmsPerFrameAndChannelInDbfs) {
  // One second of stereo at 22050 Hz: left a full-scale 1 kHz sine, right
  // silent but for one frame of a half-scale square.
  const uint32_t rate = 22050;
  std::vector<int16_t> samples(2 * rate);
  for (uint32_t i = 0; i < rate; ++i) {
    samples[2 * i] =
        static_cast<int16_t>(std::lround(32767 * std::sin(2 * M_PI * 1000 * i / rate)));
    if (i >= 10 * rate / 60 && i < 11 * rate / 60) samples[2 * i + 1] = (i % 2) ? 16384 : -16384;
  }
  const HeardLevels levels = FrameLevels(samples, 2, rate);
  ASSERT_EQ(levels.dbfs.size(), 2u);
  ASSERT_EQ(levels.dbfs[0].size(), 60u);
  for (const double db : levels.dbfs[0]) EXPECT_NEAR(db, -3.01, 0.05);
  for (size_t f = 0; f < 60; ++f)
    EXPECT_NEAR(levels.dbfs[1][f], f == 10 ? -6.02 : kSilenceDbfs, 0.01) << f;
  // A part frame at the end counts; nothing past it.
  samples.resize(2 * (rate + 100));
  EXPECT_EQ(FrameLevels(samples, 2, rate).dbfs[0].size(), 61u);
  EXPECT_TRUE(FrameLevels(samples, 0, rate).dbfs.empty());
}

TEST(PlotLayout, PlacesLabelsWhereNothingIsTaken) {
  LabelPlacer placer(Box{0, 0, 200, 100});
  placer.Take(Box{0, 0, 200, 20});  // a band across the top
  PlacedLabel first, second, third;
  const std::vector<PlacedLabel> where = {
      {10, 15, Anchor::kStart, {}}, {10, 40, Anchor::kStart, {}}, {190, 40, Anchor::kEnd, {}}};
  ASSERT_TRUE(placer.Place({"zone 1"}, 11, where, first));
  EXPECT_EQ(first.y, 40);  // the first place is under the band
  ASSERT_TRUE(placer.Place({"zone 2"}, 11, where, second));
  EXPECT_EQ(second.anchor, Anchor::kEnd);
  EXPECT_FALSE(second.box.Overlaps(first.box));
  EXPECT_FALSE(placer.Place({"zone 3"}, 11, where, third));  // nowhere left
  // Right beside a label is not free either: the two would read as one.
  PlacedLabel beside;
  const Box& firstBox = first.box;
  EXPECT_FALSE(placer.Place({"z"}, 11, {{firstBox.right, 40, Anchor::kStart, {}}}, beside));
  EXPECT_TRUE(
      placer.Place({"z"}, 11, {{firstBox.right + kLabelGapX, 40, Anchor::kStart, {}}}, beside));
  // Outside the frame is never free.
  EXPECT_FALSE(placer.Place({"far"}, 11, {{500, 50, Anchor::kStart, {}}}, third));
  // Two lines take two lines' height.
  const Box one = TextBox({"a"}, 10, 0, 0, Anchor::kStart);
  const Box two = TextBox({"a", "b"}, 10, 0, 0, Anchor::kStart);
  EXPECT_NEAR(two.bottom - one.bottom, 12.5, 1e-9);
  EXPECT_GT(TextWidth("zone 10 \xC2\xB7 weight 5", 11), TextWidth("zone 1 weight 5", 11));
}

TEST(PlotLayout, AxisStepsAreRound) {
  const std::pair<double, double> cases[] = {{0.7, 1}, {1, 1},   {1.2, 2},      {3, 5},
                                             {6, 10},  {45, 50}, {0.013, 0.02}, {0, 1}};
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(NiceStep(c.first), c.second) << c.first;
}

TEST(PlotPicture, HostileNamesStayWellFormed) {
  PlotRecord record;
  record.title = "a&b <scene> \"x\"\x01\xFF";
  record.controllerReported = true;
  ReportedZone zone;
  zone.area = 1;
  zone.radius = 100;
  zone.playlist = {"<tense>&.mp3"};
  record.zones = {zone};
  for (int f = 0; f < 120; ++f) {
    ControllerFrame frame;
    frame.state = f < 60 ? "Starting" : "Playing";
    frame.track = "<tense>&.mp3";
    frame.fadeVolume = std::min(10000, f * 200);
    frame.currentZone = 0;
    record.frames.push_back(frame);
    record.listener.push_back(ListenerFrame{1, f, -f});
  }
  record.frameCount = 120;
  record.effects = {{0.5, "\"odd\" & <name>.wav", true, ""}};
  record.minimised = {{1.0, 1}};  // never restored
  HeardLevels heard;
  heard.sampleRate = 22050;
  heard.dbfs.assign(2, std::vector<double>(120, -20));
  const ScratchFolder scratch;
  const std::string path = WriteTextFile(scratch.Path() + "odd.svg", DrawPlot(record, heard));
  if (!KSOUND_HAVE_LIBXML2) GTEST_SKIP() << "built without libxml2";
  PlottedSvg svg;
  std::string reason;
  ASSERT_TRUE(svg.Load(path, reason)) << reason;
  ASSERT_EQ(svg.WithClass("effect").size(), 1u);
  EXPECT_EQ(svg.WithClass("effect")[0]->Attribute("data-name"), "\"odd\" & <name>.wav");
  // A window left minimised is drawn to the end.
  ASSERT_EQ(svg.WithClass("minimised").size(), 1u);
  EXPECT_NEAR(svg.WithClass("minimised")[0]->Number("data-end"), 2.0, 1e-4);
  EXPECT_EQ(svg.WithClass("state-band").size(), 2u);
}

}  // namespace
