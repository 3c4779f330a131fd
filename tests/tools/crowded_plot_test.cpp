// The picture of a crowded scene: nine zones with five-track playlists, a
// walk through all of them, an effect played more often than it has voices
// and one played while the window is minimised. Nothing the run had is
// dropped from the picture: every zone and track is named in its text, no
// two texts run together, every zone has a fill of its own, consecutive
// tracks stand apart, and what was not heard is marked so.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "made_files.h"
#include "plotted_svg.h"
#include "tool_process.h"

namespace {

constexpr int kZones = 9;
constexpr int kPlaylist = 5;

std::string TrackName(int zone, int entry) {
  return "z" + std::to_string(zone) + "t" + std::to_string(entry) + ".mp3";
}

std::string ZoneName(int zone) { return "zone " + std::to_string(zone); }

// Zone 1 covers the area; zones 2 to 9 stand in a row, 1000 apart, one of
// them of a negative weight (it never plays, but it is drawn). The
// listener stands ten seconds in zone 1 alone, then four in each of the
// others. A track is heard for about two seconds (a second of it after a
// second of latency), so zone 1 goes through its playlist.
std::string CrowdedScene() {
  std::string scene =
      "duration 56\n"
      "curve 1 0:0 6:10000\n"
      "curve 2 0:10000 6:0\n";
  int id = 1;
  for (int zone = 1; zone <= kZones; ++zone) {
    std::string tracks;
    for (int entry = 1; entry <= kPlaylist; ++entry, ++id) {
      scene +=
          "track " + std::to_string(id) + " " + TrackName(zone, entry) + " fade-in 1 fade-out 2\n";
      tracks += " " + std::to_string(id);
    }
    const int x = zone == 1 ? 0 : 1000 * (zone - 1);
    const int radius = zone == 1 ? 0 : 400;
    const int weight = zone == 6 ? -3 : zone;
    scene += "zone area 1 at " + std::to_string(x) + " 0 radius " + std::to_string(radius) +
             " weight " + std::to_string(weight) + " tracks" + tracks + "\n";
  }
  scene += "listener 0 area 1 at 0 500\n";
  scene += "listener 10 area 1 at 0 500\n";
  for (int zone = 2; zone <= kZones; ++zone) {
    const int arrive = 11 + 5 * (zone - 2);
    const std::string at = " area 1 at " + std::to_string(1000 * (zone - 1)) + " 0\n";
    scene += "listener " + std::to_string(arrive) + at;
    scene += "listener " + std::to_string(arrive + 4) + at;
  }
  scene += "listener 52 area 1 at 0 500\n";
  // Nine plays of a three-second effect: eight voices.
  for (int play = 0; play < 9; ++play) scene += "effect 4." + std::to_string(play) + " ping.wav\n";
  scene +=
      "minimise 20\n"
      "effect 20.5 ping.wav\n"
      "restore 21\n";
  return scene;
}

class CrowdedPlot : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!KSOUND_HAVE_LIBXML2 || !HaveCommands("sox lame")) return;
    made = new MadeFiles(1.0);
    made->Make("one.mp3", "lame --silent -b 64 {in} {out}");
    made->Make("ping.wav", "sox -n -r 22050 -c 1 -b 16 {out} synth 3 sine 880 gain -12");
    for (int zone = 1; zone <= kZones; ++zone)
      for (int entry = 1; entry <= kPlaylist; ++entry)
        Shell("cp " + Quoted(made->Path("one.mp3")) + " " +
              Quoted(made->Path(TrackName(zone, entry))));
    const std::string scene = WriteTextFile(made->Path("crowded.scene"), CrowdedScene());
    const std::string picture = made->Path("crowded.svg");
    run = new ToolRun(RunKsoundPlay({"--scene", scene, "--plot", picture}));
    svg = new PlottedSvg();
    if (!svg->Load(picture, problem)) svg = nullptr;
  }
  static void TearDownTestSuite() {
    delete run;
    delete svg;
    delete made;
    run = nullptr;
    svg = nullptr;
    made = nullptr;
  }

  void SetUp() override {
    if (!KSOUND_HAVE_LIBXML2) GTEST_SKIP() << "built without libxml2";
    SKIP_WITHOUT_COMMANDS("sox lame");
    ASSERT_EQ(run->exitCode, 0) << run->err;
    ASSERT_NE(svg, nullptr) << problem;
  }

  // What the picture shows as text: every <text>, not the tooltips.
  static std::string ShownText() {
    std::string shown;
    for (const SvgNode* text : svg->Named("text")) shown += text->text + "\n";
    return shown;
  }

  static MadeFiles* made;
  static ToolRun* run;
  static PlottedSvg* svg;
  static std::string problem;
};

MadeFiles* CrowdedPlot::made = nullptr;
ToolRun* CrowdedPlot::run = nullptr;
PlottedSvg* CrowdedPlot::svg = nullptr;
std::string CrowdedPlot::problem;

TEST_F(CrowdedPlot, NamesEveryZoneAndTrackInItsText) {
  const std::string shown = ShownText();
  for (int zone = 1; zone <= kZones; ++zone) {
    EXPECT_NE(shown.find(ZoneName(zone) + ":"), std::string::npos) << ZoneName(zone);
    for (int entry = 1; entry <= kPlaylist; ++entry)
      EXPECT_NE(shown.find(TrackName(zone, entry)), std::string::npos) << TrackName(zone, entry);
  }
}

TEST_F(CrowdedPlot, NoTwoTextsRunTogether) {
  size_t texts = 0;
  const std::vector<std::string> together = TextsRunTogether(*svg, texts);
  EXPECT_GT(texts, 60u);
  EXPECT_TRUE(together.empty()) << ::testing::PrintToString(together);
}

// A map label that finds no free place is not dropped: it stands in the
// list under the picture.
TEST_F(CrowdedPlot, EveryZoneIsLabelledOnTheMapOrListedUnderIt) {
  std::string mapped;
  for (const SvgNode* label : svg->WithClass("map-label")) mapped += label->text + "\n";
  std::string listed;
  for (const SvgNode* line : svg->WithClass("unplaced-label")) listed += line->text + "\n";
  for (int zone = 1; zone <= kZones; ++zone) {
    SCOPED_TRACE(ZoneName(zone));
    const std::string label = ZoneName(zone) + " \xC2\xB7 weight ";
    EXPECT_TRUE(mapped.find(label) != std::string::npos || listed.find(label) != std::string::npos)
        << "on the map:\n"
        << mapped << "listed:\n"
        << listed;
  }
  // The crowded row of ellipses has no room for every long label.
  EXPECT_FALSE(listed.empty());
}

// Zones past the eighth repeat a colour only with a pattern of their own.
TEST_F(CrowdedPlot, EveryZoneHasAFillOfItsOwn) {
  std::map<std::string, std::set<std::string>> fillsOfZone;
  for (const char* cssClass : {"zone", "zone-band"})
    for (const SvgNode* element : svg->WithClass(cssClass))
      fillsOfZone[element->Attribute("data-zone")].insert(element->Attribute("fill"));
  ASSERT_EQ(fillsOfZone.size(), static_cast<size_t>(kZones));
  std::set<std::string> zonesOfFill;
  for (const auto& zone : fillsOfZone)
    for (const std::string& fill : zone.second)
      EXPECT_TRUE(zonesOfFill.insert(fill).second) << "zone " << zone.first << " shares " << fill;
  // Patterns are named in the legend.
  EXPECT_NE(ShownText().find("hatched"), std::string::npos);
}

TEST_F(CrowdedPlot, ConsecutiveTracksOfOneZoneStandApart) {
  std::vector<const SvgNode*> bands = svg->WithClass("track-band");
  std::sort(bands.begin(), bands.end(),
            [](const SvgNode* a, const SvgNode* b) { return a->Number("x") < b->Number("x"); });
  // Bands of one zone that touch: one track followed by the next.
  int neighbours = 0;
  for (size_t i = 1; i < bands.size(); ++i) {
    if (bands[i]->Attribute("data-zone") != bands[i - 1]->Attribute("data-zone") ||
        bands[i]->Attribute("data-start") != bands[i - 1]->Attribute("data-end"))
      continue;
    ++neighbours;
    SCOPED_TRACE(bands[i]->Attribute("data-track"));
    EXPECT_NE(bands[i]->Attribute("data-track"), bands[i - 1]->Attribute("data-track"));
    EXPECT_NE(bands[i]->Attribute("fill"), bands[i - 1]->Attribute("fill"));
  }
  EXPECT_GT(neighbours, 3);
}

TEST_F(CrowdedPlot, PlaysThatWereNotHeardAreMarkedSo) {
  const std::vector<const SvgNode*> plays = svg->WithClass("effect");
  ASSERT_EQ(plays.size(), 10u);
  std::vector<std::string> notHeard;
  for (const SvgNode* play : plays)
    if (play->Attribute("data-heard") == "no") notHeard.push_back(play->Attribute("data-time"));
  // The ninth of the burst found all eight voices playing; the one while
  // minimised was refused.
  ASSERT_EQ(notHeard.size(), 2u);
  EXPECT_EQ(notHeard[0].substr(0, 4), "4.80");
  EXPECT_EQ(notHeard[1].substr(0, 4), "20.5");
  const std::string shown = ShownText();
  EXPECT_NE(shown.find("not heard"), std::string::npos);
}

}  // namespace
