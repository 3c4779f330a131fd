// Dump: the state report and the zone reports, text unit for unit.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "controller_fixture.h"

namespace ksound {

namespace {

typedef std::basic_string<KSoundPathChar> Text;

// One call of the callback, held as copies so that a test can inspect it after Dump has returned.
// For a state report, zone stays zero-initialised.
struct Report {
  int32_t kind;
  Text text;
  ZoneReport zone;  // for kind 1
  void* userData;
};

struct Recorder {
  std::vector<Report> reports;
};

// Finds its Recorder through userData, so the user data must point to one before any report is
// made. The kind decides how data is read: plain terminated text for a state report, a ZoneReport
// for a zone.
void KSOUND_CALLBACK Record(int32_t kind, const void* data, void* userData) {
  Report report = {};
  report.kind = kind;
  report.userData = userData;
  if (kind == kMusicReportState) {
    report.text = static_cast<const KSoundPathChar*>(data);
  } else if (kind == kMusicReportZone) {
    report.zone = *static_cast<const ZoneReport*>(data);
    // The zone's text is also copied into the common field, so both kinds can be compared through
    // Report::text.
    report.text = report.zone.text;
  }
  static_cast<Recorder*>(userData)->reports.push_back(report);
}

}  // namespace

// Adds a recording callback to the controller fixture. Tests set up music and zones, step the
// controller, call Dump and then empty the recorder, so each check sees only the reports made
// since the previous one.
class DumpTest : public ControllerTest {
 protected:
  void SetUp() override {
    // The base SetUp creates the controller, so it must run before the callback and user data are
    // set.
    ControllerTest::SetUp();
    control->SetCallback(Record);
    control->SetUserData(&recorder);
  }
  std::vector<Report> Take() {
    std::vector<Report> taken;
    taken.swap(recorder.reports);
    return taken;
  }
  // The state report as the callback received it; fails when there is not
  // exactly one.
  Text StateText() {
    control->Dump(0);
    const std::vector<Report> reports = Take();
    EXPECT_EQ(reports.size(), 1u);
    // EXPECT_EQ does not leave the function, and ASSERT_EQ cannot be used in one that returns a
    // value. Without this return, reports[0] would index an empty vector when nothing was
    // reported.
    if (reports.size() != 1) return Text();
    EXPECT_EQ(reports[0].kind, 0);
    EXPECT_EQ(reports[0].userData, &recorder);
    return reports[0].text;
  }
  std::vector<Text> ZoneTexts() {
    control->Dump(1);
    std::vector<Text> texts;
    for (const Report& r : Take()) {
      EXPECT_EQ(r.kind, 1);
      texts.push_back(r.text);
    }
    return texts;
  }

  Recorder recorder;
};

TEST_F(DumpTest, FreshControllerReportsStopWithoutFile) {
  EXPECT_EQ(StateText(), Path("State -> Stop\nMusicFile -> (null)\nVolume -> 10000"));
}

TEST_F(DumpTest, StateReportFollowsTheStateMachine) {
  Curve(1, {{0, 0}, {2, 10000}});
  Curve(2, {{0, 10000}, {2, 0}});
  Music(3, "a.mp3", 1, 2);
  Zone(1, 0, 0, 0, 1, {3});
  control->SetPosition(1, 0, 0);
  struct Expected {
    const char* text;
  };
  // One entry per update: the first opens the track, the next three apply steps 0, 1 and 2 of
  // curve 1 (0, 5000, 10000), and the fifth finds the curve ended and enters Playing.
  const Expected frames[] = {
      {"State -> Starting\nMusicFile -> a.mp3\nVolume -> 0"},
      {"State -> Starting\nMusicFile -> a.mp3\nVolume -> 0"},
      {"State -> Starting\nMusicFile -> a.mp3\nVolume -> 5000"},
      {"State -> Starting\nMusicFile -> a.mp3\nVolume -> 10000"},
      {"State -> Playing\nMusicFile -> a.mp3\nVolume -> 10000"},
  };
  for (const Expected& e : frames) {
    control->Update();
    EXPECT_EQ(StateText(), Path(e.text));
  }
  // Area 2 has no zone, so the track must fade out along curve 2.
  control->SetPosition(2, 0, 0);
  control->Update();
  // The first update only enters Stoping. This one applies step 0 of the fade-out, which is 10000,
  // so the volume has not moved yet.
  control->Update();
  EXPECT_EQ(StateText(), Path("State -> Stoping\nMusicFile -> a.mp3\nVolume -> 10000"));
  control->Update();  // 5000
  control->Update();  // 0
  control->Update();  // the curve has ended
  // Back in Stop there is no current zone, so no file.
  EXPECT_EQ(StateText(), Path("State -> Stop\nMusicFile -> (null)\nVolume -> 0"));
}

// The zone is entered although id 7 has no music entry: the state advances to Starting, and only
// the file name is missing.
TEST_F(DumpTest, UnregisteredCurrentTrackIsReportedAsNull) {
  Zone(1, 0, 0, 0, 1, {7});
  control->SetPosition(1, 0, 0);
  control->Update();
  EXPECT_EQ(StateText(), Path("State -> Starting\nMusicFile -> (null)\nVolume -> 0"));
}

TEST_F(DumpTest, PathsArePassedUnitForUnit) {
  // A non-ASCII letter and a character beyond the BMP (a surrogate pair).
  const Text path = Path("m\xC3\xBAsica/\xF0\x9F\x8E\xB5.mp3");
  // Seven units for the folder and slash, two for the surrogate pair and four for the extension. A
  // count of 13 confirms that the pair takes two units.
  ASSERT_EQ(path.size(), 13u);
  ASSERT_EQ(control->AddMusic(1, path.c_str(), 0, 0), 1);
  Zone(1, 0, 0, 0, 1, {1});
  control->SetPosition(1, 0, 0);
  control->Update();
  EXPECT_EQ(StateText(), Path("State -> Starting\nMusicFile -> ") + path + Path("\nVolume -> 0"));
  EXPECT_EQ(ZoneTexts(),
            std::vector<Text>({Path("Weight(1)\n1,") + path + Path(" Playing ...\n")}));
}

TEST_F(DumpTest, NoCallbackNoReport) {
  Music(1, "a.mp3", 0, 0);
  Zone(1, 0, 0, 0, 1, {1});
  control->SetCallback(nullptr);
  for (int32_t mode : {0, 1}) control->Dump(mode);
  EXPECT_TRUE(Take().empty());
}

TEST_F(DumpTest, OtherModesReportNothing) {
  Music(1, "a.mp3", 0, 0);
  Zone(1, 0, 0, 0, 1, {1});
  for (int32_t mode : {2, 3, -1, INT32_MIN, INT32_MAX}) control->Dump(mode);
  EXPECT_TRUE(Take().empty());
}

TEST_F(DumpTest, ZoneReportOfTheExample) {
  Music(3, "a.mp3", 0, 0);
  Music(8, "b.mp3", 0, 0);
  Zone(6, -70, 80, 900, 5, {3, 8});
  control->SetPosition(6, -70, 80);
  control->Update();  // opens a.mp3
  control->Update();  // Playing (no curves)
  // The player stops by itself while the controller is in Playing, which makes the next update
  // move on to the following track.
  player.playing = false;
  control->Update();  // a.mp3 ended: b.mp3 at index 1
  ASSERT_EQ(control->PlaylistIndex(), 1);

  control->Dump(1);
  const std::vector<Report> reports = Take();
  ASSERT_EQ(reports.size(), 1u);
  const Report& r = reports[0];
  EXPECT_EQ(r.kind, 1);
  EXPECT_EQ(r.userData, &recorder);
  EXPECT_EQ(r.zone.areaId, 6);
  EXPECT_EQ(r.zone.x, -70);
  EXPECT_EQ(r.zone.y, 80);
  EXPECT_EQ(r.zone.radius, 900);
  EXPECT_EQ(r.zone.weight, 5);
  EXPECT_EQ(r.text, Path("Weight(5)\n1,a.mp3 \n2,b.mp3 Playing ...\n"));
}

TEST_F(DumpTest, ZonesAreReportedInRegistrationOrderWithTheMarkerOnTheCurrentOne) {
  Music(1, "a.mp3", 0, 0);
  Music(2, "b.mp3", 0, 0);
  Zone(1, 0, 0, 10, -3, {1, 2});
  Zone(1, 0, 0, 10, 7, {2, 1});
  // A zone without tracks is still reported, with its weight line alone.
  Zone(2, 0, 0, 0, 0, {});
  EXPECT_EQ(ZoneTexts(),
            std::vector<Text>({Path("Weight(-3)\n1,a.mp3 \n2,b.mp3 \n"),
                               Path("Weight(7)\n1,b.mp3 \n2,a.mp3 \n"), Path("Weight(0)\n")}));
  // Entering the heavier zone marks its first entry only.
  control->SetPosition(1, 0, 0);
  control->Update();
  EXPECT_EQ(ZoneTexts(), std::vector<Text>({Path("Weight(-3)\n1,a.mp3 \n2,b.mp3 \n"),
                                            Path("Weight(7)\n1,b.mp3 Playing ...\n2,a.mp3 \n"),
                                            Path("Weight(0)\n")}));
}

TEST_F(DumpTest, NoZonesNoReport) {
  control->Dump(1);
  EXPECT_TRUE(Take().empty());
}

// The printed number is the place in the playlist, not a running count: ids 42 and 43 are left
// out, so c.mp3 keeps number 3. A zone with only unregistered ids is reduced to its weight line.
TEST_F(DumpTest, UnregisteredIdsLeaveGaps) {
  Music(1, "a.mp3", 0, 0);
  Music(3, "c.mp3", 0, 0);
  Zone(1, 0, 0, 0, 2, {1, 42, 3, 43});
  Zone(1, 0, 0, 0, 1, {44});
  EXPECT_EQ(ZoneTexts(),
            std::vector<Text>({Path("Weight(2)\n1,a.mp3 \n3,c.mp3 \n"), Path("Weight(1)\n")}));
}

// The current place is 0, whose id has no entry and so no line. The marker disappears with that
// line instead of moving to a.mp3.
TEST_F(DumpTest, MarkerOnAnUnregisteredPlaceShowsNowhere) {
  Music(1, "a.mp3", 0, 0);
  Zone(1, 0, 0, 0, 2, {42, 1});
  control->SetPosition(1, 0, 0);
  control->Update();  // place 0, id 42: nothing opens
  ASSERT_EQ(control->State(), kStateStarting);
  EXPECT_EQ(ZoneTexts(), std::vector<Text>({Path("Weight(2)\n2,a.mp3 \n")}));
}

TEST_F(DumpTest, ReshuffledPlaylistShowsItsNewOrder) {
  Music(1, "a.mp3", 0, 0);
  Music(2, "b.mp3", 0, 0);
  const MusicZone* zone = Zone(1, 0, 0, 0, 2, {1, 2});
  control->SetPosition(1, 0, 0);
  control->Update();
  control->Update();
  player.playing = false;
  control->Update();
  // Both tracks have now been played and b.mp3 is in Playing, so its end wraps the playlist round
  // and reshuffles it.
  control->Update();
  // A seed whose first draw is odd exchanges the two entries.
  unsigned seed = 1;
  for (;; ++seed) {
    RuntimeSeedRand(seed);
    if (RuntimeRand() % 2 == 1) break;
  }
  // The search above used up the first draw. Seeding again makes the shuffle receive that same odd
  // number.
  RuntimeSeedRand(seed);
  player.playing = false;
  control->Update();
  ASSERT_EQ(zone->tracks[0], 2);
  EXPECT_EQ(ZoneTexts(), std::vector<Text>({Path("Weight(2)\n1,b.mp3 Playing ...\n2,a.mp3 \n")}));
}

TEST_F(DumpTest, LongestTextsFitTheirReports) {
  // Paths of 63 units, the longest an entry takes, five times over, and the
  // longest numbers.
  const std::string longest(58, 'x');
  Curve(9, {{0, INT32_MIN}});
  for (int32_t id = 1; id <= 5; ++id) Music(id, longest + std::to_string(id) + ".mp3", 9, 9);
  Zone(1, 0, 0, 0, INT32_MIN, {1, 2, 3, 4, 5});
  Zone(1, 0, 0, 0, 1, {5, 4, 3, 2, 1});
  control->SetPosition(1, 0, 0);
  control->Update();
  // The second update applies the curve's only point, so the reported volume becomes INT32_MIN,
  // the longest number to print.
  control->Update();
  EXPECT_EQ(StateText(),
            Path("State -> Starting\nMusicFile -> " + longest + "5.mp3\nVolume -> -2147483648"));

  std::string heavy = "Weight(1)\n";
  std::string light = "Weight(-2147483648)\n";
  for (int i = 1; i <= 5; ++i) {
    // The heavier zone lists the tracks from 5 down to 1, so line i holds track 6 - i. It is the
    // zone entered, hence the marker on its first line.
    heavy += std::to_string(i) + "," + longest + std::to_string(6 - i) + ".mp3 " +
             (i == 1 ? "Playing ..." : "") + "\n";
    light += std::to_string(i) + "," + longest + std::to_string(i) + ".mp3 \n";
  }
  EXPECT_EQ(ZoneTexts(), std::vector<Text>({Path(light), Path(heavy)}));
}

TEST_F(DumpTest, StateTextMustFitWithItsTerminator) {
  const Text full = Path("State -> Stop\nMusicFile -> (null)\nVolume -> 10000");
  struct Case {
    size_t units;
    bool reported;
  };
  // The full text has 49 units, so 50 is the smallest room that works. With less, nothing is
  // reported, not a shortened text.
  for (const Case& c : {Case{full.size() + 1, true}, Case{full.size(), false}, Case{1, false},
                        Case{0, false}, Case{100000, true}}) {
    SCOPED_TRACE(c.units);
    control->DumpStateWithin(c.units);
    const std::vector<Report> reports = Take();
    ASSERT_EQ(reports.size(), c.reported ? 1u : 0u);
    if (c.reported) {
      EXPECT_EQ(reports[0].text, full);
    }
  }
}

TEST_F(DumpTest, ZoneThatDoesNotFitEndsTheReport) {
  // The entry's path limit keeps every zone within the 1024 units of a
  // report, so the rule is reached with less room.
  Music(1, "a.mp3", 0, 0);
  // The line for this path needs 67 units: "2,", the 63 letters, a space and the line break.
  Music(2, std::string(63, 'L'), 0, 0);
  Zone(1, 0, 0, 0, 1, {1});     // "Weight(1)\n1,a.mp3 \n": 19 units
  Zone(1, 0, 0, 0, 2, {1, 2});  // its second line does not fit in 40
  Zone(1, 0, 0, 0, 3, {1});     // would fit, but the report has ended
  control->DumpZonesWithin(40);
  const std::vector<Report> reports = Take();
  // The second zone's weight line and first track would fit, yet no partial report is made for it,
  // and the third zone is not tried.
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].text, Path("Weight(1)\n1,a.mp3 \n"));
  EXPECT_EQ(reports[0].zone.weight, 1);
}

TEST_F(DumpTest, EachZoneLineMustFitWithItsTerminator) {
  Music(1, "a.mp3", 0, 0);
  Zone(1, 0, 0, 0, 1, {1});  // "Weight(1)\n" is 10 units, "1,a.mp3 \n" 9 more
  struct Case {
    size_t units;
    size_t reports;
  };
  // 20 units hold the 19 of text and the terminator. At 11 the weight line fits but the track line
  // does not, and at 10 the weight line lacks room for its terminator.
  for (const Case& c : {Case{20, 1}, Case{19, 0}, Case{11, 0}, Case{10, 0}, Case{0, 0}}) {
    control->DumpZonesWithin(c.units);
    EXPECT_EQ(Take().size(), c.reports) << c.units;
  }
  // Removes the first zone, so that the zone without tracks is tested alone. The callback and user
  // data are then set again so that reports reach the recorder.
  control->Reset();
  control->SetCallback(Record);
  control->SetUserData(&recorder);
  Zone(1, 0, 0, 0, 1, {});
  // With no track lines, the 10 units of the weight line and the terminator are all that must fit.
  for (const Case& c : {Case{11, 1}, Case{10, 0}}) {
    control->DumpZonesWithin(c.units);
    EXPECT_EQ(Take().size(), c.reports) << c.units;
  }
}

}  // namespace ksound
