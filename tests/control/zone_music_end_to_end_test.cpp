// The controller as a game uses it: CreateSound, IMusicControl from ISound,
// the real MP3 player, FrameUpdate at 60 frames per second in virtual time,
// and the mix heard through the capture, measured frame by frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/utf16.h"
#include "music/kmusic.h"
#include "ksound/ksound.h"
#include "platform/portable/test_hooks.h"
#include "support/sound_system_fixture.h"
#include "tone_meter.h"
#include "tone_mp3.h"

namespace ksound {

namespace {

constexpr double kRate = 22050;
constexpr double kToneA = 440;
constexpr double kToneB = 1250;
// The encoder's delay and its first frames ramp the tone in: windows this
// far into the track are measured at their full level.
constexpr size_t kEncoderLeadFrames = 2500;
// Levels further below full than this are too close to the 16-bit floor to
// measure to a fraction of a decibel.
constexpr double kMeasurableBelowFullDb = 50;
// How late after its last sample a track played once stops: it plays out
// for kPlayOutMilliseconds, and the player looks at the play cursor in whole
// milliseconds (3 ms at 22050 Hz).
constexpr size_t kStopLatencyFrames = 22050 * KMusic::kPlayOutMilliseconds / 1000 + 67;
// How far a measured level may stray from the one the volume predicts, and
// how far below it the other tone must stay.
constexpr double kLevelToleranceDb = 0.6;
constexpr double kOtherToneBelowDb = 20;

typedef std::basic_string<KSoundPathChar> Text;

struct Reports {
  std::vector<Text> texts;  // state reports (kind 0) and zone reports (kind 1), in order
  int otherKinds = 0;
};

void KSOUND_CALLBACK Record(int32_t kind, const void* data, void* userData) {
  Reports* reports = static_cast<Reports*>(userData);
  if (kind == kMusicReportState) {
    reports->texts.push_back(static_cast<const KSoundPathChar*>(data));
  } else if (kind == kMusicReportZone) {
    reports->texts.push_back(static_cast<const ZoneReport*>(data)->text);
  } else {
    ++reports->otherKinds;
  }
}

// Linear from (s0, v0) to (s1, v1) at s.
double Along(double s, double s0, double v0, double s1, double v1) {
  return v0 + (v1 - v0) * (s - s0) / (s1 - s0);
}

// The curves of the walk, as the frames after the opening (fade in) and the
// steps since the fade began (fade out) reach them; volumes are truncated by
// the controller, hence the tolerance of the comparisons.
double FadeIn(size_t sinceOpening) {
  if (sinceOpening == 0) return 0;
  const double step = static_cast<double>(sinceOpening - 1);
  return step <= 60 ? Along(step, 0, 0, 60, 7000) : Along(step, 60, 7000, 120, 10000);
}
double FadeOut(size_t step) {
  return Along(static_cast<double>(std::min<size_t>(step, 60)), 0, 10000, 60, 6000);
}

// The master-volume ramp after a restore to 10000 from 0, one value per
// frame: 7000 at once, then 65, 40 and 22 per frame in the 7, 8 and 9
// thousands.
std::vector<int> RampFromSilence() {
  std::vector<int> ramp = {7000};
  while (ramp.back() < 10000) {
    const int band = ramp.back() / 1000;
    ramp.push_back(std::min(10000, ramp.back() + (band == 7 ? 65 : band == 8 ? 40 : 22)));
  }
  return ramp;
}

}  // namespace

class ZoneMusicEndToEnd : public SoundSystemTest {
 protected:
  static void SetUpTestSuite() {
    trackA = ToneMp3(static_cast<int>(kToneA), 6);
    trackB = ToneMp3(static_cast<int>(kToneB), 5);
    shortTrackA = ToneMp3(static_cast<int>(kToneA), 3);
  }

  void SetUp() override {
    SoundSystemTest::SetUp();
    ASSERT_FALSE(trackA.empty());
    ASSERT_FALSE(trackB.empty());
    ASSERT_FALSE(shortTrackA.empty());
    files.AddFile("zone_a.mp3", trackA);
    files.AddFile("zone_b.mp3", trackB);
    files.AddFile("short_a.mp3", shortTrackA);
    CreateAndInit();
    void* out = nullptr;
    ASSERT_EQ(sound->QueryInterface(IID_IMusicControl, &out), S_OK);
    control = static_cast<IMusicControl*>(out);
    control->SetCallback(Record);
    control->SetUserData(&reports);
    ksound_test::StartCapture();
  }

  void TearDown() override {
    if (control != nullptr) control->Release();
    control = nullptr;
    SoundSystemTest::TearDown();
  }

  void Curve(int32_t id, std::vector<int32_t> steps, std::vector<int32_t> values) {
    ASSERT_EQ(
        control->AddFadeCurve(id, steps.data(), values.data(), static_cast<int32_t>(steps.size())),
        1);
  }
  void Zone(int32_t area, int32_t x, int32_t y, int32_t radius, int32_t weight,
            std::vector<int32_t> tracks) {
    ASSERT_EQ(control->AddZone(area, x, y, radius, weight, tracks.data(),
                               static_cast<int32_t>(tracks.size())),
              1);
  }

  // One frame of the game: FrameUpdate, then a sixtieth of a second of
  // virtual time, whose mix is kept as the frame's window.
  void Frame() {
    sound->FrameUpdate();
    static const unsigned kMilliseconds[3] = {17, 17, 16};
    AdvanceMilliseconds(kMilliseconds[windowStart.size() % 3]);
    windowStart.push_back(captured.size() / 2);
    const std::vector<int16_t> mixed = ksound_test::TakeCapture();
    captured.insert(captured.end(), mixed.begin(), mixed.end());
  }
  size_t Frames() const { return windowStart.size(); }
  size_t WindowBegin(size_t frame) const { return windowStart[frame]; }
  size_t WindowEnd(size_t frame) const {
    return frame + 1 < windowStart.size() ? windowStart[frame + 1] : captured.size() / 2;
  }

  Text StateReport() {
    reports.texts.clear();
    control->Dump(0);
    EXPECT_EQ(reports.texts.size(), 1u);
    return reports.texts.empty() ? Text() : reports.texts[0];
  }
  std::vector<Text> ZoneReports() {
    reports.texts.clear();
    control->Dump(1);
    return reports.texts;
  }

  double Level(size_t frame, double frequency) const {
    return Decibels(
        ToneAmplitude(captured, WindowBegin(frame), WindowEnd(frame), 0, frequency, kRate));
  }

  // Checks that the window of frame holds tone (and not other) at level dB,
  // or, for silent, nothing at all; returns the discrepancy, empty if none.
  std::string Heard(size_t frame, double tone, double other, double level) const {
    const double measured = Level(frame, tone);
    const double stray = Level(frame, other);
    std::string problem;
    if (measured < level - kLevelToleranceDb || measured > level + kLevelToleranceDb)
      problem += " tone at " + std::to_string(measured) + " dB, not " + std::to_string(level);
    if (stray > level - kOtherToneBelowDb)
      problem += " other tone at " + std::to_string(stray) + " dB";
    return problem.empty() ? problem : "frame " + std::to_string(frame) + ":" + problem;
  }
  std::string Silent(size_t frame) const {
    const int peak = Peak(captured, WindowBegin(frame), WindowEnd(frame));
    return peak == 0 ? std::string()
                     : "frame " + std::to_string(frame) + ": peak " + std::to_string(peak);
  }

  static std::vector<uint8_t> trackA;
  static std::vector<uint8_t> trackB;
  static std::vector<uint8_t> shortTrackA;
  IMusicControl* control = nullptr;
  Reports reports;
  std::vector<int16_t> captured;    // the whole mix, interleaved stereo
  std::vector<size_t> windowStart;  // first captured frame of each game frame
};

std::vector<uint8_t> ZoneMusicEndToEnd::trackA;
std::vector<uint8_t> ZoneMusicEndToEnd::trackB;
std::vector<uint8_t> ZoneMusicEndToEnd::shortTrackA;

namespace {

// The problems found, one per line, at most a few.
std::string Listing(const std::vector<std::string>& problems) {
  std::string text;
  for (size_t i = 0; i < problems.size() && i < 8; ++i) text += problems[i] + "\n";
  if (problems.size() > 8) text += "... " + std::to_string(problems.size() - 8) + " more\n";
  return text;
}

}  // namespace

TEST_F(ZoneMusicEndToEnd, ListenerWalkingFromOneZoneIntoTheOther) {
  // Fade in over two seconds, heard rising from -100 dB from the first frame
  // on; fade out over one second to -40 dB.
  Curve(1, {0, 60, 120}, {0, 7000, 10000});
  Curve(2, {0, 60}, {10000, 6000});
  ASSERT_EQ(control->AddMusic(1, Path("zone_a.mp3").c_str(), 1, 2), 1);
  ASSERT_EQ(control->AddMusic(2, Path("zone_b.mp3").c_str(), 1, 2), 1);
  // Ellipses reaching 100 along x: A holds x below 100, B x above 900.
  Zone(1, 0, 0, 200, 1, {1});
  Zone(1, 1000, 0, 200, 2, {2});

  // The listener stands in A for 200 frames, then walks 10 units a frame.
  struct Change {
    size_t frame;
    Text state;
    std::vector<Text> zones;
  };
  std::vector<Change> changes;
  std::vector<int> fadeVolumes;
  Text lastState;
  for (size_t frame = 0; frame < 470; ++frame) {
    const int32_t walked = static_cast<int32_t>(frame) - 199;
    const int32_t x = walked <= 0 ? 0 : std::min<int32_t>(1000, walked * 10);
    control->SetPosition(1, x, 0);
    Frame();
    const Text state = StateReport();
    const size_t volumeAt = state.rfind(Path("Volume -> "));
    ASSERT_NE(volumeAt, Text::npos);
    fadeVolumes.push_back(std::stoi(Utf16ToUtf8(state.c_str() + volumeAt + 10)));
    const Text stateLine = state.substr(0, state.find(KSoundPathChar('\n')));
    if (stateLine != lastState.substr(0, lastState.find(KSoundPathChar('\n'))))
      changes.push_back({frame, state, ZoneReports()});
    lastState = state;
  }
  EXPECT_EQ(reports.otherKinds, 0);

  // The reports follow the walk: A opens at once and fades in for 121
  // frames; leaving A at x = 100 fades it out for 61 frames; the controller
  // then waits in Stop until the listener reaches B at x = 910.
  const Text idleA = Path("Weight(1)\n1,zone_a.mp3 \n");
  const Text idleB = Path("Weight(2)\n1,zone_b.mp3 \n");
  const Text playsA = Path("Weight(1)\n1,zone_a.mp3 Playing ...\n");
  const Text playsB = Path("Weight(2)\n1,zone_b.mp3 Playing ...\n");
  const std::vector<Change> expected = {
      {0, Path("State -> Starting\nMusicFile -> zone_a.mp3\nVolume -> 0"), {playsA, idleB}},
      {122, Path("State -> Playing\nMusicFile -> zone_a.mp3\nVolume -> 10000"), {playsA, idleB}},
      {209, Path("State -> Stoping\nMusicFile -> zone_a.mp3\nVolume -> 10000"), {playsA, idleB}},
      {271, Path("State -> Stop\nMusicFile -> (null)\nVolume -> 6000"), {idleA, idleB}},
      {290, Path("State -> Starting\nMusicFile -> zone_b.mp3\nVolume -> 0"), {idleA, playsB}},
      {412, Path("State -> Playing\nMusicFile -> zone_b.mp3\nVolume -> 10000"), {idleA, playsB}},
  };
  ASSERT_EQ(changes.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE("change " + std::to_string(i));
    EXPECT_EQ(changes[i].frame, expected[i].frame);
    EXPECT_EQ(Utf16ToUtf8(changes[i].state.c_str()), Utf16ToUtf8(expected[i].state.c_str()));
    ASSERT_EQ(changes[i].zones.size(), 2u);
    for (size_t z = 0; z < 2; ++z)
      EXPECT_EQ(Utf16ToUtf8(changes[i].zones[z].c_str()),
                Utf16ToUtf8(expected[i].zones[z].c_str()));
  }
  // The reported fade volume follows the curves: fade-in steps from the frame
  // after an opening, fade-out steps from the frame after leaving A.
  for (size_t frame = 0; frame < Frames(); ++frame) {
    double fade = 10000;
    if (frame <= 121) fade = FadeIn(frame);
    if (frame >= 210 && frame < 290) fade = FadeOut(frame - 210);
    if (frame >= 290 && frame <= 411) fade = FadeIn(frame - 290);
    EXPECT_NEAR(fadeVolumes[frame], fade, 1.0) << "frame " << frame;
  }

  // Full level of the tones: a sine at half of full scale, through the
  // encoder, at attenuation 0.
  std::vector<double> full;
  for (size_t frame = 140; frame < 200; ++frame) full.push_back(Level(frame, kToneA));
  std::sort(full.begin(), full.end());
  const double reference = full[full.size() / 2];
  EXPECT_NEAR(reference, Decibels(0.5), 1.0);

  // What each window holds: from the frame that opens a track, that track's
  // tone at the level of the fade volume reported for the frame (hundredths
  // of a decibel below full), measured once it is loud enough; silence once
  // the player has been stopped.
  const size_t trackAHeardFrom = WindowBegin(0);
  const size_t trackBHeardFrom = WindowBegin(290);
  std::vector<std::string> problems;
  size_t fadingIn = 0, fadingOut = 0, silentGap = 0, trackBWindows = 0;
  for (size_t frame = 0; frame < Frames(); ++frame) {
    const bool ofA = frame < 272;
    const size_t heardFrom = ofA ? trackAHeardFrom : trackBHeardFrom;
    const bool stopped = frame >= 272 && frame < 290;
    const double level = reference + (fadeVolumes[frame] - 10000) / 100.0;
    std::string problem;
    if (stopped) {
      problem = Silent(frame);
      ++silentGap;
    } else if (WindowBegin(frame) >= heardFrom + kEncoderLeadFrames &&
               level > reference - kMeasurableBelowFullDb) {
      problem = ofA ? Heard(frame, kToneA, kToneB, level) : Heard(frame, kToneB, kToneA, level);
      if (ofA && frame <= 121) ++fadingIn;
      if (ofA && frame >= 210) ++fadingOut;
      if (!ofA) ++trackBWindows;
    }
    if (!problem.empty()) problems.push_back(problem);
  }
  EXPECT_TRUE(problems.empty()) << Listing(problems);
  // Every phase was heard, not only passed through: the fade-in from the
  // first level that can be measured to its top, rising all the way.
  EXPECT_GE(fadingIn, 75u);
  EXPECT_EQ(fadingOut, 62u);
  EXPECT_EQ(silentGap, 18u);
  EXPECT_GE(trackBWindows, 100u);
  for (size_t frame = 50; frame + 10 <= 121; frame += 10)
    EXPECT_GT(Level(frame + 10, kToneA), Level(frame, kToneA) + 3) << "frame " << frame;
  EXPECT_LT(Level(270, kToneA), Level(209, kToneA) - 35);
}

// With the music volume set to full, and never set: it starts at full.
class ZoneMusicRestore : public ZoneMusicEndToEnd, public ::testing::WithParamInterface<bool> {};

TEST_P(ZoneMusicRestore, RestoredWindowBringsTheControllersMusicBackAlongTheRamp) {
  {
    const bool setVolume = GetParam();
    // The controller plays A with no fade; the sound system's own music
    // plays B.
    Curve(3, {0}, {10000});
    ASSERT_EQ(control->AddMusic(1, Path("zone_a.mp3").c_str(), 3, 3), 1);
    Zone(1, 0, 0, 0, 1, {1});
    control->SetPosition(1, 0, 0);
    sound->PlayMusic(Path("zone_b.mp3").c_str(), 0);
    if (setVolume) sound->SetMusicVolume(10000);
    for (int i = 0; i < 80; ++i) Frame();
    const double reference = Level(79, kToneA);
    EXPECT_NEAR(reference, Decibels(0.5), 1.0);
    EXPECT_NEAR(Level(79, kToneB), reference, 1.0);

    KSoundPortableSetWindowMinimised(window, 1);
    for (int i = 0; i < 10; ++i) Frame();
    KSoundPortableSetWindowMinimised(window, 0);
    for (int i = 0; i < 95; ++i) Frame();

    std::vector<std::string> problems;
    auto note = [&](const std::string& problem) {
      if (!problem.empty()) problems.push_back(problem);
    };
    // Silent while minimised, from the frame that found the window minimised.
    for (size_t frame = 80; frame < 90; ++frame) note(Silent(frame));
    // On the frame of the restore the sound system's music is back at once,
    // the controller's still silent; from the next frame on the controller's
    // music follows the ramp, 7000 first.
    const std::vector<int> ramp = RampFromSilence();
    ASSERT_EQ(ramp.size(), 87u);
    for (size_t frame = 90; frame < Frames(); ++frame) {
      const double bLevel = Level(frame, kToneB);
      if (bLevel < reference - kLevelToleranceDb || bLevel > reference + kLevelToleranceDb)
        note("frame " + std::to_string(frame) + ": sound system's music at " +
             std::to_string(bLevel));
      if (frame == 90) {
        if (Level(frame, kToneA) > reference - 60)
          note("frame 90: controller's music at " + std::to_string(Level(frame, kToneA)));
        continue;
      }
      const size_t step = frame - 91;
      const int master = step < ramp.size() ? ramp[step] : 10000;
      const double aLevel = Level(frame, kToneA);
      const double expected = reference + (master - 10000) / 100.0;
      if (aLevel < expected - kLevelToleranceDb || aLevel > expected + kLevelToleranceDb)
        note("frame " + std::to_string(frame) + ": controller's music at " +
             std::to_string(aLevel) + " dB, not " + std::to_string(expected));
    }
    EXPECT_TRUE(problems.empty()) << Listing(problems);
  }
}

INSTANTIATE_TEST_SUITE_P(MusicVolume, ZoneMusicRestore, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "SetToFull" : "NeverSet");
                         });

// While the window is minimised nothing makes music audible: a Reset (which
// puts the master volume back to full), the controller's next track, a new
// PlayMusic. The restore brings both back as after any minimise.
TEST_F(ZoneMusicEndToEnd, MinimisedMeansSilentWhateverStartsMeanwhile) {
  Curve(3, {0}, {10000});
  ASSERT_EQ(control->AddMusic(1, Path("zone_a.mp3").c_str(), 3, 3), 1);
  Zone(1, 0, 0, 0, 1, {1});
  control->SetPosition(1, 0, 0);
  for (int i = 0; i < 30; ++i) Frame();
  const double reference = Level(29, kToneA);
  EXPECT_NEAR(reference, Decibels(0.5), 1.0);

  KSoundPortableSetWindowMinimised(window, 1);
  Frame();
  control->Reset();
  control->SetCallback(Record);
  control->SetUserData(&reports);
  ASSERT_EQ(control->AddMusic(2, Path("zone_b.mp3").c_str(), 3, 3), 1);
  Zone(1, 0, 0, 0, 1, {2});
  control->SetPosition(1, 0, 0);
  sound->PlayMusic(Path("zone_a.mp3").c_str(), 1);
  for (int i = 0; i < 60; ++i) Frame();
  ASSERT_EQ(Utf16ToUtf8(StateReport().c_str()),
            "State -> Playing\nMusicFile -> zone_b.mp3\nVolume -> 10000");
  std::vector<std::string> problems;
  for (size_t frame = 30; frame < 91; ++frame) {
    const std::string problem = Silent(frame);
    if (!problem.empty()) problems.push_back(problem);
  }
  EXPECT_TRUE(problems.empty()) << Listing(problems);

  KSoundPortableSetWindowMinimised(window, 0);
  for (int i = 0; i < 100; ++i) Frame();
  // The sound system's music at once, the controller's along the ramp.
  EXPECT_NEAR(Level(92, kToneA), reference, kLevelToleranceDb);
  EXPECT_NEAR(Level(92, kToneB), reference - 30, kLevelToleranceDb);
  EXPECT_NEAR(Level(190, kToneB), reference, kLevelToleranceDb);
}

TEST_F(ZoneMusicEndToEnd, ControllerOutlivingTheSoundSystemLetsItsStreamGoFirst) {
  Curve(3, {0}, {10000});
  ASSERT_EQ(control->AddMusic(1, Path("zone_a.mp3").c_str(), 3, 3), 1);
  Zone(1, 0, 0, 0, 1, {1});
  control->SetPosition(1, 0, 0);
  for (int i = 0; i < 90; ++i) Frame();
  ASSERT_GT(Level(89, kToneA), Decibels(0.5) - 1.0);
  ASSERT_EQ(Utf16ToUtf8(StateReport().c_str()),
            "State -> Playing\nMusicFile -> zone_a.mp3\nVolume -> 10000");

  // The game releases the sound system while it still holds the controller:
  // the controller's stream and its worker end with the device.
  EXPECT_EQ(sound->Release(), 0u);
  sound = nullptr;
  const ksound_test::LiveObjects none = {0, 0, 0, 0, 0};
  EXPECT_EQ(ksound_test::CountLiveObjects(), none);

  // The late controller still answers, and its last release is clean.
  EXPECT_EQ(Utf16ToUtf8(StateReport().c_str()),
            "State -> Playing\nMusicFile -> zone_a.mp3\nVolume -> 10000");
  control->Reset();
  EXPECT_EQ(control->AddMusic(1, Path("zone_a.mp3").c_str(), 3, 3), 1);
  EXPECT_EQ(control->Release(), 0u);
  control = nullptr;
  EXPECT_EQ(ksound_test::CountLiveObjects(), none);
}

TEST_F(ZoneMusicEndToEnd, PlaylistMovesOnPastAFailedOpenAndATrackThatEnds) {
  // missing.mp3 is not in the file system; short_a.mp3 ends by itself; then
  // zone_b.mp3 plays.
  Curve(3, {0}, {10000});
  ASSERT_EQ(control->AddMusic(9, Path("missing.mp3").c_str(), 3, 3), 1);
  ASSERT_EQ(control->AddMusic(3, Path("short_a.mp3").c_str(), 3, 3), 1);
  ASSERT_EQ(control->AddMusic(2, Path("zone_b.mp3").c_str(), 3, 3), 1);
  Zone(1, 0, 0, 0, 1, {9, 3, 2});
  control->SetPosition(1, 0, 0);

  struct Change {
    size_t frame;
    std::string state;
  };
  std::vector<Change> changes;
  std::string output;
  std::string lastState;
  for (size_t frame = 0; frame < 400; ++frame) {
    testing::internal::CaptureStdout();
    Frame();
    output += testing::internal::GetCapturedStdout();
    const std::string state = Utf16ToUtf8(StateReport().c_str());
    if (state.substr(0, state.find('\n')) != lastState.substr(0, lastState.find('\n')))
      changes.push_back({frame, state});
    lastState = state;
  }
  EXPECT_EQ(output, "[Music] Open 'missing.mp3' failed!");

  // The three-second track is heard from the frame that opens it to the
  // end of its PCM, where the player stops; the update after the stop opens
  // the next track.
  const size_t frameSamples = 576;  // of 22050 Hz Layer III
  const size_t shortFrames = Mp3FrameCount(shortTrackA);
  const size_t shortOpened = 3;
  const size_t aHeardFrom = WindowBegin(shortOpened);
  // The tone lasts three seconds; the encoder's delay only moves it later.
  const size_t toneEnds = aHeardFrom + 3 * static_cast<size_t>(kRate);
  const size_t pcmEnds = aHeardFrom + shortFrames * frameSamples;
  ASSERT_LE(toneEnds, pcmEnds);
  size_t bOpened = 0;
  for (const Change& change : changes)
    if (change.state.find("zone_b.mp3") != std::string::npos && bOpened == 0)
      bOpened = change.frame;
  ASSERT_GT(bOpened, shortOpened);
  // Opened by the first update after the stop, so within the play-out and a
  // game frame of the end of the track.
  EXPECT_GE(WindowBegin(bOpened), pcmEnds);
  EXPECT_LE(WindowBegin(bOpened - 1), pcmEnds + kStopLatencyFrames);
  const std::vector<Change> expected = {
      {0, "State -> Starting\nMusicFile -> missing.mp3\nVolume -> 0"},
      // A track that did not open runs its fade silently, then counts as ended.
      {2, "State -> Playing\nMusicFile -> missing.mp3\nVolume -> 10000"},
      {shortOpened, "State -> Starting\nMusicFile -> short_a.mp3\nVolume -> 0"},
      {5, "State -> Playing\nMusicFile -> short_a.mp3\nVolume -> 10000"},
      {bOpened, "State -> Starting\nMusicFile -> zone_b.mp3\nVolume -> 0"},
      {bOpened + 2, "State -> Playing\nMusicFile -> zone_b.mp3\nVolume -> 10000"},
  };
  ASSERT_EQ(changes.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(changes[i].frame, expected[i].frame) << "change " << i;
    EXPECT_EQ(changes[i].state, expected[i].state) << "change " << i;
  }

  // The whole tone, to its last second, and silence from the end of the
  // track's PCM until the next track opens.
  const double full = Decibels(0.5);
  const size_t bHeardFrom = WindowBegin(bOpened);
  std::vector<std::string> problems;
  size_t aWindows = 0, aLastSecondWindows = 0, bWindows = 0;
  for (size_t frame = 0; frame < Frames(); ++frame) {
    const size_t begin = WindowBegin(frame), end = WindowEnd(frame);
    std::string problem;
    if (end <= aHeardFrom || (begin >= pcmEnds && end <= bHeardFrom)) {
      problem = Silent(frame);
    } else if (begin >= aHeardFrom + kEncoderLeadFrames && end <= toneEnds) {
      problem = Heard(frame, kToneA, kToneB, full);
      ++aWindows;
      if (end > toneEnds - static_cast<size_t>(kRate)) ++aLastSecondWindows;
    } else if (begin >= bHeardFrom + kEncoderLeadFrames) {
      problem = Heard(frame, kToneB, kToneA, full);
      ++bWindows;
    }
    if (!problem.empty()) problems.push_back(problem);
  }
  EXPECT_TRUE(problems.empty()) << Listing(problems);
  EXPECT_GE(aWindows, 160u);
  EXPECT_GE(aLastSecondWindows, 55u);
  EXPECT_GE(bWindows, 40u);
}

}  // namespace ksound
