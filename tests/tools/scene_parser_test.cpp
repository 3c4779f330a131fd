// The scene reader: what a good scene gives, and one clear error with its
// line number for each bad line.
#include "scene_parser.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using ksound_play::ParseScene;
using ksound_play::Scene;

const char* const kGoodScene =
    "# a comment line\n"
    "duration 12.5\n"
    "volume 8000   # trailing comment\n"
    "curve 1 0:0 30:10000\n"
    "curve 2 0:10000 20:5000 45:0\n"
    "track 7 \"music/the calm.mp3\" fade-out 2 fade-in 1\n"
    "zone area 3 at -10 20 radius 400 weight 5 tracks 7 7\n"
    "zone weight -1 tracks 7 area 3 radius 0 at 0 0\n"
    "listener 0 area 3 at 0 0\n"
    "listener 2.5 area 3 at 100 -50\n"
    "effect 1.25 sfx/door.wav pan -10000 volume -300\n"
    "minimise 4\n"
    "restore 5\n"
    "music-volume 3.5 2500\n"
    "music-volume 1 0\n";

TEST(SceneParser, ReadsEveryDirective) {
  Scene scene;
  std::vector<std::string> errors;
  // The message is built only when the assertion fails, so errors[0] relies on the parser giving
  // at least one error whenever it returns false.
  ASSERT_TRUE(ParseScene(kGoodScene, "good.scene", scene, errors)) << errors[0];
  EXPECT_DOUBLE_EQ(scene.duration, 12.5);
  EXPECT_EQ(scene.volume, 8000);

  ASSERT_EQ(scene.curves.size(), 2u);
  EXPECT_EQ(scene.curves[1].id, 2);
  // Each STEP:VOLUME point is split over two parallel vectors: 0:10000 20:5000 45:0 becomes steps
  // 0, 20, 45 and values 10000, 5000, 0.
  EXPECT_EQ(scene.curves[1].steps, (std::vector<int32_t>{0, 20, 45}));
  EXPECT_EQ(scene.curves[1].values, (std::vector<int32_t>{10000, 5000, 0}));

  ASSERT_EQ(scene.tracks.size(), 1u);
  EXPECT_EQ(scene.tracks[0].id, 7);
  EXPECT_EQ(scene.tracks[0].path, "music/the calm.mp3");
  // The scene names fade-out 2 before fade-in 1, so these two checks fail if the curves are taken
  // by position and not by keyword.
  EXPECT_EQ(scene.tracks[0].fadeInCurve, 1);
  EXPECT_EQ(scene.tracks[0].fadeOutCurve, 2);
  EXPECT_EQ(scene.tracks[0].line, 6);

  ASSERT_EQ(scene.zones.size(), 2u);
  EXPECT_EQ(scene.zones[0].area, 3);
  EXPECT_EQ(scene.zones[0].x, -10);
  EXPECT_EQ(scene.zones[0].y, 20);
  EXPECT_EQ(scene.zones[0].radius, 400);
  EXPECT_EQ(scene.zones[0].weight, 5);
  // A track listed twice stays twice in the playlist; duplicates are not merged.
  EXPECT_EQ(scene.zones[0].tracks, (std::vector<int32_t>{7, 7}));
  // This zone gives weight first and its place last, which shows that the keywords may come in
  // another order. A negative weight is accepted, and radius 0 as well.
  EXPECT_EQ(scene.zones[1].weight, -1);
  EXPECT_EQ(scene.zones[1].radius, 0);

  ASSERT_EQ(scene.listener.size(), 2u);
  EXPECT_DOUBLE_EQ(scene.listener[1].time, 2.5);
  EXPECT_EQ(scene.listener[1].x, 100);
  EXPECT_EQ(scene.listener[1].y, -50);

  ASSERT_EQ(scene.effects.size(), 1u);
  EXPECT_DOUBLE_EQ(scene.effects[0].time, 1.25);
  EXPECT_EQ(scene.effects[0].path, "sfx/door.wav");
  // -10000 is the lowest pan allowed, so the limit itself must be accepted.
  EXPECT_EQ(scene.effects[0].pan, -10000);
  EXPECT_EQ(scene.effects[0].volume, -300);

  // Both minimise and restore go into this one list, told apart by the flag.
  ASSERT_EQ(scene.windowChanges.size(), 2u);
  EXPECT_TRUE(scene.windowChanges[0].minimised);
  EXPECT_FALSE(scene.windowChanges[1].minimised);
  EXPECT_DOUBLE_EQ(scene.windowChanges[1].time, 5);

  // In the order written; the show sorts them by time.
  ASSERT_EQ(scene.volumeChanges.size(), 2u);
  EXPECT_DOUBLE_EQ(scene.volumeChanges[0].time, 3.5);
  EXPECT_EQ(scene.volumeChanges[0].volume, 2500);
  EXPECT_EQ(scene.volumeChanges[1].volume, 0);
  EXPECT_EQ(scene.volumeChanges[1].line, 15);
}

// The latest time counts whatever its directive and wherever it stands: the effect at 6.5 gives
// 6.5 + 3 = 9.5 although minimise 4 is written after it, and the volume change at 7 gives 10.
TEST(SceneParser, WithoutADurationEndsThreeSecondsAfterTheLastEvent) {
  Scene scene;
  std::vector<std::string> errors;
  ASSERT_TRUE(
      ParseScene("listener 2 area 1 at 0 0\neffect 6.5 a.wav\nminimise 4\n", "s", scene, errors));
  EXPECT_DOUBLE_EQ(ksound_play::SceneLength(scene), 9.5);
  ASSERT_TRUE(ParseScene("effect 1 a.wav\nmusic-volume 7 0\n", "s", scene, errors));
  EXPECT_DOUBLE_EQ(ksound_play::SceneLength(scene), 10);
  // A duration that is given wins even when it is shorter than the events: 3 here, with a volume
  // change at 7.
  scene.duration = 3;
  EXPECT_DOUBLE_EQ(ksound_play::SceneLength(scene), 3);
}

TEST(SceneParser, TheDemoSceneIsGood) {
  // Reads the demo scene from the source tree, so this test follows each edit of it; a zone added
  // there needs the count below changed.
  std::ifstream file(std::string(KSOUND_SOURCE_DIR) + "/tools/demo/demo.scene");
  ASSERT_TRUE(file.good());
  std::ostringstream text;
  text << file.rdbuf();
  Scene scene;
  std::vector<std::string> errors;
  EXPECT_TRUE(ParseScene(text.str(), "demo.scene", scene, errors)) << errors[0];
  EXPECT_EQ(scene.zones.size(), 2u);
}

TEST(SceneParser, ReportsABadLineWithItsNumber) {
  // Each text's last line is the bad one.
  struct Case {
    const char* text;
    const char* error;
  };
  // Defines curve 1 and track 1, so that a line using them can fail only for the mistake it is
  // there to show and not for a missing reference.
  const std::string setup = "curve 1 0:0 10:10000\ntrack 1 a.mp3 fade-in 1 fade-out 1\n";
  // Many values sit just past a limit: 10001 where 10000 is the most, six tracks where five fit,
  // step 10 after step 10. "nan" has its own entry because it compares false with both bounds, so
  // a plain range check could let it through. Some entries hold only the start of the message.
  const Case cases[] = {
      {"jump 3\n", "unknown directive 'jump'"},
      {"duration 0\n", "duration must be more than 0 seconds"},
      {"duration 5\nduration 6\n", "duration is already given on line 3"},
      {"duration -1\n", "duration must be a number of seconds from 0 to 86400, not '-1'"},
      {"duration nan\n", "duration must be a number of seconds"},
      {"duration 1e9\n", "duration must be a number of seconds"},
      {"volume 10001\n", "volume must be a whole number from 0 to 10000, not '10001'"},
      {"volume 5 6\n", "volume: unexpected '6'"},
      {"curve 5\n", "curve 5: needs at least one STEP:VOLUME point"},
      {"curve 5 5:0\n", "curve 5: the first point must be at step 0"},
      {"curve 5 0:0 10:5 10:9\n", "curve 5: steps must rise (10 after 10)"},
      {"curve 5 0:0 4:20000\n", "a curve point is STEP:VOLUME"},
      {"curve 5 0:0 x\n", "a curve point is STEP:VOLUME, a frame number and a volume"},
      {"curve 6 0:0\ncurve 6 0:5\n", "curve 6 is already defined on line 3"},
      {"curve 99999999999 0:0\n", "curve id must be a whole number from -2147483648"},
      {"track 2 a.mp3 fade-in 1\n", "track 2: needs both fade-in CURVE and fade-out CURVE"},
      {"track 2 a.mp3 fade-in 1 fade-out 1 loud\n", "track 2: unexpected 'loud'"},
      {"track 2\n", "missing track file"},
      {"track 2 \"\" fade-in 1 fade-out 1\n", "track 2: the file name is empty"},
      {"track 2 \"a.mp3 fade-in 1\n", "a quoted word has no closing quote"},
      {"track 2 0123456789012345678901234567890123456789012345678901234567890123.mp3 "
       "fade-in 1 fade-out 1\n",
       "track 2: the file name is longer than 63 characters"},
      {"zone area 0 at 0 0 radius 0 weight 1 tracks 1\n", "zone: area 0 means 'no position'"},
      {"zone area 1 at 0 0 radius -5 weight 1 tracks 1\n", "zone radius must be a whole number"},
      {"zone area 1 at 0 0 weight 1 tracks 1\n", "zone: needs area A, at X Y, radius R"},
      {"zone area 1 at 0 0 radius 0 weight 1\n", "zone: needs area A, at X Y, radius R"},
      {"zone area 1 at 0 0 radius 0 weight 1 tracks 1 1 1 1 1 1\n",
       "zone: a playlist holds at most 5 tracks"},
      {"zone area 1 at 0 radius 0 weight 1 tracks 1\n", "zone y must be a whole number"},
      {"zone area 1 centre 0 0\n", "zone: unexpected 'centre'"},
      {"listener 1 area 1 at 5\n", "missing listener y"},
      {"listener 1 at 5 5\n", "listener: expected area A at X Y, not 'at'"},
      {"listener 1 area 1\n", "listener: expected at X Y at the end of the line"},
      {"listener 2 area 1 at 0 0\nlistener 1 area 1 at 0 0\n",
       "listener: times must not go back (1 s after 2 s)"},
      {"effect 1\n", "missing effect file"},
      {"effect 1 a.wav pan 10001\n", "effect pan must be a whole number from -10000 to 10000"},
      {"effect 1 a.wav volume 1\n", "effect volume must be a whole number from -10000 to 0"},
      {"effect 1 a.wav loop\n", "effect: expected pan P or volume V, not 'loop'"},
      {"minimise\n", "missing minimise time"},
      {"restore later\n", "restore time must be a number of seconds"},
      {"music-volume 2\n", "missing music volume"},
      {"music-volume 2 -1\n", "music volume must be a whole number from 0 to 10000, not '-1'"},
      {"music-volume 2 10001\n", "music volume must be a whole number from 0 to 10000"},
      {"music-volume soon 5000\n", "music-volume time must be a number of seconds"},
      {"music-volume 2 5000 6000\n", "music-volume: unexpected '6000'"},
  };
  for (const Case& item : cases) {
    const std::string text = setup + item.text;
    SCOPED_TRACE(text);
    int lastLine = 0;
    // Each text ends with a newline, so the number of newlines is the number of its last line:
    // "jump 3" after the two lines of setup gives 3.
    for (char c : text) lastLine += c == '\n';
    Scene scene;
    std::vector<std::string> errors;
    EXPECT_FALSE(ParseScene(text, "bad.scene", scene, errors));
    // Exactly one error: a refused line must not bring a second complaint, and the good lines
    // before it must bring none.
    ASSERT_EQ(errors.size(), 1u);
    // Searching backwards from position 0 can match only at the very start, so this checks the
    // prefix of file name and line number.
    EXPECT_EQ(errors[0].rfind("bad.scene:" + std::to_string(lastLine) + ": ", 0), 0u) << errors[0];
    EXPECT_NE(errors[0].find(item.error), std::string::npos) << errors[0];
  }
}

TEST(SceneParser, ReportsReferencesToWhatTheSceneLacksAtTheirLines) {
  Scene scene;
  std::vector<std::string> errors;
  EXPECT_FALSE(
      ParseScene("curve 1 0:0\n"
                 "track 1 a.mp3 fade-in 1 fade-out 4\n"
                 "zone area 1 at 0 0 radius 0 weight 1 tracks 1 2\n"
                 "track 3 c.mp3 fade-in 7 fade-out 7\n",
                 "refs.scene", scene, errors));
  ASSERT_EQ(errors.size(), 3u);
  EXPECT_EQ(errors[0], "refs.scene:2: track 1: no curve 4 in the scene");
  // A curve missing as both fades is one line, not the same line twice.
  EXPECT_EQ(errors[1], "refs.scene:4: track 3: no curve 7 in the scene");
  EXPECT_EQ(errors[2], "refs.scene:3: zone: no track 2 in the scene");
}

// A curve or track refused for an error of its own is reported once, on
// its line: the lines that use it do not add that it is missing.
TEST(SceneParser, WhatIsRefusedOnItsOwnLineIsNotReportedMissingWhereItIsUsed) {
  Scene scene;
  std::vector<std::string> errors;
  EXPECT_FALSE(
      ParseScene("curve 1 0:0 60:10000\n"
                 "curve 2 0:10000 45:zero\n"
                 "track 1 a.mp3 fade-in 1 fade-out 2\n"
                 "track 2 b.mp3 fade-in 2 fade-out 2\n"
                 "track 3 c.mp3 fade-in 1 fade-out 1 loud\n"
                 "zone area 1 at 0 0 radius 0 weight 1 tracks 1 2 3\n"
                 "zone area 1 at 9 0 radius 10 weight 1 tracks 4\n",
                 "cascade.scene", scene, errors));
  // Prints the whole list on failure, since an extra error is easiest to trace from its text.
  ASSERT_EQ(errors.size(), 3u) << ::testing::PrintToString(errors);
  EXPECT_EQ(errors[0].rfind("cascade.scene:2: ", 0), 0u) << errors[0];
  EXPECT_EQ(errors[1].rfind("cascade.scene:5: ", 0), 0u) << errors[1];
  // Track 4 is defined nowhere: that is still worth a line.
  EXPECT_EQ(errors[2], "cascade.scene:7: zone: no track 4 in the scene");
}

// An editor that saves UTF-8 with a byte-order mark puts three invisible
// bytes before the first directive.
TEST(SceneParser, TakesAByteOrderMarkAtTheStart) {
  Scene scene;
  std::vector<std::string> errors;
  EXPECT_TRUE(ParseScene("\xEF\xBB\xBFvolume 5000\n", "bom.scene", scene, errors))
      << ::testing::PrintToString(errors);
  EXPECT_EQ(scene.volume, 5000);
  // Only at the start: elsewhere it is a word like any other.
  EXPECT_FALSE(ParseScene("duration 3\n\xEF\xBB\xBFvolume 5000\n", "bom.scene", scene, errors));
}

// Zone, track and curve stand in the reverse of the order they depend on each other, so references
// can be settled only once the last line is read.
TEST(SceneParser, DefinitionsMayComeAfterTheirUse) {
  Scene scene;
  std::vector<std::string> errors;
  EXPECT_TRUE(
      ParseScene("zone area 1 at 0 0 radius 0 weight 1 tracks 1\n"
                 "track 1 a.mp3 fade-in 1 fade-out 1\n"
                 "curve 1 0:0\n",
                 "late.scene", scene, errors))
      << errors[0];
}

TEST(SceneParser, ReportsEveryBadLineNotOnlyTheFirst) {
  Scene scene;
  std::vector<std::string> errors;
  EXPECT_FALSE(ParseScene("volume loud\n\nduration soon\nlistener 0 area 1 at 0 0\nhop\n", "s",
                          scene, errors));
  ASSERT_EQ(errors.size(), 3u);
  EXPECT_EQ(errors[0].rfind("s:1: ", 0), 0u);
  EXPECT_EQ(errors[1].rfind("s:3: ", 0), 0u);
  EXPECT_EQ(errors[2].rfind("s:5: ", 0), 0u);
}

TEST(SceneParser, TakesOddBytesAsText) {
  // Carriage returns, NULs and stray high bytes are words like any other.
  Scene scene;
  std::vector<std::string> errors;
  // The carriage return of a Windows line end must not stick to the 4 and spoil the number, and
  // stray bytes inside a comment are ignored.
  EXPECT_TRUE(ParseScene("duration 4\r\n# \xff\xfe\n", "s", scene, errors));
  // The length is given because a string built from the bare literal would stop at the NUL and
  // hold only "dur".
  EXPECT_FALSE(ParseScene(std::string("dur\0ation 4\n", 13), "s", scene, errors));
  EXPECT_FALSE(ParseScene("\xff\xfe 1\n", "s", scene, errors));
  // Quoted back escaped: a terminal gets no raw control or stray bytes.
  errors.clear();
  EXPECT_FALSE(ParseScene("\x1b[2Jjump\xff 1\n", "s", scene, errors));
  ASSERT_EQ(errors.size(), 1u);
  // Each such byte is shown as \x and two upper-case hex digits. Left raw, the escape sequence at
  // the start of the word would clear the terminal that prints the error.
  EXPECT_NE(errors[0].find("unknown directive '\\x1B[2Jjump\\xFF'"), std::string::npos)
      << errors[0];
}

TEST(SceneParser, MangledScenesGiveErrorsWithLineNumbers) {
  // Bytes of a good scene overwritten, dropped and cut at random (a fixed
  // seed): every result is either a scene or errors that name a line.
  const std::string good = kGoodScene;
  // A small generator of its own, so that a failure comes back the same on each run and platform;
  // unsigned arithmetic wraps in a defined way.
  uint32_t state = 12345;
  auto next = [&state](uint32_t below) {
    state = state * 1103515245u + 12345u;
    // The low bits of such a generator repeat after few steps, so they are shifted out. below must
    // not be 0, which the check for empty text in the edit loop ensures.
    return (state >> 8) % below;
  };
  for (int round = 0; round < 3000; ++round) {
    std::string text = good;
    const int edits = 1 + static_cast<int>(next(4));
    for (int edit = 0; edit < edits && !text.empty(); ++edit) {
      const size_t at = next(static_cast<uint32_t>(text.size()));
      switch (next(3)) {
        case 0:
          text[at] = static_cast<char>(next(256));
          break;
        case 1:
          // Removes 1 to 8 bytes; erase stops at the end of the text when fewer are left.
          text.erase(at, 1 + next(8));
          break;
        default:
          // Cuts off everything from this position on. At position 0 the text becomes empty, and
          // the loop then ends before its next edit.
          text.resize(at);
      }
    }
    Scene scene;
    std::vector<std::string> errors;
    const bool parsed = ParseScene(text, "m", scene, errors);
    // The return value and the list must agree: neither a failure without an error nor a success
    // with one is allowed. Other tests here read errors[0] after a failure and depend on this.
    ASSERT_EQ(parsed, errors.empty()) << text;
    for (const std::string& error : errors) ASSERT_EQ(error.rfind("m:", 0), 0u) << error;
  }
}

TEST(SceneParser, AFileThatIsNoSceneIsReportedWithoutReadingIt) {
  const std::string scratch = ::testing::TempDir() + "scene-parser-large.scene";
  {
    // Sparse: two megabytes that take no room, and would take two megabytes
    // of memory if read whole.
    std::ofstream large(scratch, std::ios::binary | std::ios::trunc);
    // One byte written at offset 2097151 makes the file 2048 KB long, twice the limit. The block
    // around the stream closes it, so the full size is on disk before the file is loaded.
    large.seekp(2 * 1024 * 1024 - 1);
    large.put('\n');
  }
  // A sound file given where the scene goes (its bytes read as lines would
  // be a screenful of nonsense).
  const std::string wav = ::testing::TempDir() + "scene-parser-effect.wav";
  // The unnamed stream is closed at the end of this statement, so the file is complete when it is
  // loaded. The length 20 keeps the NULs in the header.
  std::ofstream(wav, std::ios::binary) << std::string("RIFF\x24\0\0\0WAVEfmt \x10\0\0\0", 20);
  // Each path must be refused for what it is before its content is read as lines; /dev/zero has no
  // end, so a loader that read it whole would never finish.
  const struct {
    std::string path;
    std::string error;
  } cases[] = {
      {"/nonexistent/x.scene", "/nonexistent/x.scene: no such file"},
      {"/", "/: is a directory"},
      {"/dev/zero", "/dev/zero: is a character device, not a regular file"},
      {scratch, scratch + ": larger than 1024 KB, too large for a scene file"},
      {wav, wav + ": is a WAV file, not a scene file"},
  };
  for (const auto& item : cases) {
    SCOPED_TRACE(item.path);
    Scene scene;
    std::vector<std::string> errors;
    EXPECT_FALSE(ksound_play::LoadSceneFile(item.path, scene, errors));
    ASSERT_EQ(errors.size(), 1u);
    // The whole message is compared. It has no line number, as the fault lies with the file and
    // not with one of its lines.
    EXPECT_EQ(errors[0], item.error);
  }
  std::remove(scratch.c_str());
  std::remove(wav.c_str());
}

}  // namespace
