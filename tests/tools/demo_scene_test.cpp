// The demo scene rendered with --out: the walk through the two zones heard in
// the WAV file, and the controller's reports on standard output.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "demo_files.h"
#include "rendered_wav.h"
#include "tool_process.h"

namespace {

// A chord note is heard above this amplitude, and absent below the other.
constexpr double kHeard = 800;
constexpr double kAbsent = 150;

class DemoSceneRender : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!KSOUND_DEMO_AVAILABLE) return;
    const ScratchFolder scratch;
    const std::string out = scratch.Path() + "demo.wav";
    run = new ToolRun(RunKsoundPlay({"--out", out, "--scene", DemoFile("demo.scene")}));
    wav = new RenderedWav();
    std::string reason;
    readOk = ReadRenderedWav(out, *wav, reason);
    readReason = reason;
  }
  static void TearDownTestSuite() {
    delete run;
    delete wav;
    run = nullptr;
    wav = nullptr;
  }

  void SetUp() override {
    SKIP_WITHOUT_DEMO();
    ASSERT_EQ(run->exitCode, 0) << run->err;
    ASSERT_TRUE(readOk) << readReason;
  }

  // The time stamp of the first report line holding text, after line
  // `after` (-1 when none); index receives the line number.
  static double ReportTime(const std::string& text, int after, int& index) {
    int number = 0;
    size_t start = 0;
    while (start < run->out.size()) {
      size_t end = run->out.find('\n', start);
      if (end == std::string::npos) end = run->out.size();
      const std::string line = run->out.substr(start, end - start);
      if (number > after && line.find(text) != std::string::npos && line[0] == '[') {
        index = number;
        return std::atof(line.c_str() + 1);
      }
      ++number;
      start = end + 1;
    }
    index = -1;
    return -1;
  }

  static ToolRun* run;
  static RenderedWav* wav;
  static bool readOk;
  static std::string readReason;
};

ToolRun* DemoSceneRender::run = nullptr;
RenderedWav* DemoSceneRender::wav = nullptr;
bool DemoSceneRender::readOk = false;
std::string DemoSceneRender::readReason;

TEST_F(DemoSceneRender, IsTheMixFormatForTheSceneDuration) {
  EXPECT_EQ(wav->formatTag, 1);
  EXPECT_EQ(wav->channels, 2);
  EXPECT_EQ(wav->sampleRate, 48000u) << "the rate of the virtual-time output";
  EXPECT_EQ(wav->bitsPerSample, 16);
  EXPECT_NEAR(wav->Seconds(), 15.0, 1.0 / 60);
}

TEST_F(DemoSceneRender, MusicFollowsTheListenerThroughTheZones) {
  struct Span {
    const char* what;
    double start;
    double length;
    bool calm;
    bool tense;
  };
  // The listener enters the tower at 5.6 s and leaves it at 10.2 s; a track
  // is heard about a second after it opens, the stream's first half silent.
  const Span spans[] = {
      {"the first half of the stream, silent", 0.1, 0.8, false, false},
      {"the whole area plays calm", 1.5, 3.5, true, false},
      {"calm faded out, tense not heard yet", 6.5, 0.4, false, false},
      {"the tower plays tense", 7.8, 2.2, false, true},
      {"back in the area, calm again", 12.2, 0.7, true, false},
      {"the window minimised, silent", 13.1, 0.35, false, false},
      {"restored, calm ramps back", 14.5, 0.45, true, false},
  };
  for (const Span& span : spans) {
    SCOPED_TRACE(span.what);
    const double calm = ToneAmplitudeEitherChannel(*wav, kCalmRoot, span.start, span.length);
    const double tense = ToneAmplitudeEitherChannel(*wav, kTenseRoot, span.start, span.length);
    if (span.calm)
      EXPECT_GT(calm, kHeard);
    else
      EXPECT_LT(calm, kAbsent);
    if (span.tense)
      EXPECT_GT(tense, kHeard);
    else
      EXPECT_LT(tense, kAbsent);
  }
}

TEST_F(DemoSceneRender, TheRestoredMusicComesBackAlongARamp) {
  // The first frame after the restore brings the volume to 7000 (-30 dB),
  // then it climbs to full over about 1.45 s.
  const double early = ToneAmplitudeEitherChannel(*wav, kCalmRoot, 13.55, 0.2);
  const double late = ToneAmplitudeEitherChannel(*wav, kCalmRoot, 14.6, 0.35);
  const double before = ToneAmplitudeEitherChannel(*wav, kCalmRoot, 12.2, 0.7);
  EXPECT_GT(early, 20.0);
  EXPECT_LT(early, before * 0.1);
  EXPECT_GT(late, before * 0.4);
}

TEST_F(DemoSceneRender, EffectsAreHeardAtTheirTimes) {
  struct Effect {
    const char* name;
    double frequency;
    double time;
  };
  const Effect effects[] = {
      {"chime.wav", kChimeTone, 2.0}, {"bell.wav", kBellTone, 7.0}, {"tick.wav", kTickTone, 11.5}};
  for (const Effect& effect : effects) {
    SCOPED_TRACE(effect.name);
    EXPECT_LT(ToneAmplitudeEitherChannel(*wav, effect.frequency, effect.time - 0.35, 0.3), kAbsent);
    EXPECT_GT(ToneAmplitudeEitherChannel(*wav, effect.frequency, effect.time, 0.15), 2000.0);
  }
}

TEST_F(DemoSceneRender, PannedEffectsLeanToTheirSide) {
  // bell.wav at pan -4000, tick.wav at 4000: the far side is 40 dB down.
  const double bellLeft = ToneAmplitude(*wav, 0, kBellTone, 7.0, 0.15);
  const double bellRight = ToneAmplitude(*wav, 1, kBellTone, 7.0, 0.15);
  const double tickLeft = ToneAmplitude(*wav, 0, kTickTone, 11.5, 0.15);
  const double tickRight = ToneAmplitude(*wav, 1, kTickTone, 11.5, 0.15);
  EXPECT_GT(bellLeft, bellRight * 20);
  EXPECT_GT(tickRight, tickLeft * 20);
}

TEST_F(DemoSceneRender, ReportsEachChangeOfStateWhenItHappens) {
  struct Report {
    const char* text;
    double earliest;
    double latest;
  };
  // In the order the walk makes them.
  const Report reports[] = {
      {"State -> Starting | MusicFile -> calm.mp3", 0.0, 0.05},
      {"State -> Playing | MusicFile -> calm.mp3", 0.9, 1.1},
      {"State -> Stoping | MusicFile -> calm.mp3", 5.55, 5.7},
      {"State -> Stop | MusicFile -> (null)", 6.3, 6.45},
      {"State -> Starting | MusicFile -> tense.mp3", 6.3, 6.5},
      {"1,tense.mp3 Playing ...", 6.3, 6.5},
      {"State -> Stoping | MusicFile -> tense.mp3", 10.15, 10.3},
      {"State -> Starting | MusicFile -> calm.mp3", 10.9, 11.1},
  };
  int after = -1;
  for (const Report& report : reports) {
    SCOPED_TRACE(report.text);
    int index = -1;
    const double time = ReportTime(report.text, after, index);
    ASSERT_GE(index, 0) << run->out;
    EXPECT_GE(time, report.earliest);
    EXPECT_LE(time, report.latest);
    after = index;
  }
}

TEST_F(DemoSceneRender, VolumeChangesAloneAreNotReported) {
  // Fades move the volume on every frame; the walk makes ten changes of
  // state (three tracks opened, each Starting, Playing, and two of them
  // Stoping and Stop), and those are all the state lines.
  int stateLines = 0;
  for (size_t at = run->out.find("] State -> "); at != std::string::npos;
       at = run->out.find("] State -> ", at + 1))
    ++stateLines;
  EXPECT_EQ(stateLines, 10) << run->out;
}

}  // namespace

namespace {

TEST(SceneMusicVolume, MusicVolumeLinesChangeTheVolumeAtTheirTimes) {
  SKIP_WITHOUT_DEMO();
  // The calm chord plays from about 1 s; -50 dB from 3 s, full again from 4.5 s,
  // silent from 6 s. Lines out of time order act in time order.
  const ScratchFolder scratch;
  const std::string track = "track 1 \"" + DemoFile("calm.mp3") + "\" fade-in 1 fade-out 1\n";
  const std::string scene = WriteTextFile(scratch.Path() + "volume.scene",
                                          "duration 7\n"
                                          "curve 1 0:0 1:10000\n" +
                                              track +
                                              "zone area 1 at 0 0 radius 0 weight 1 tracks 1\n"
                                              "listener 0 area 1 at 0 0\n"
                                              "music-volume 4.5 10000\n"
                                              "music-volume 6 0\n"
                                              "music-volume 3 5000\n");
  const std::string out = scratch.Path() + "volume.wav";
  const ToolRun run = RunKsoundPlay({"--out", out, "--scene", scene});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  RenderedWav wav;
  std::string reason;
  ASSERT_TRUE(ReadRenderedWav(out, wav, reason)) << reason;
  const double full = ToneAmplitudeEitherChannel(wav, kCalmRoot, 2.3, 0.6);
  const double quiet = ToneAmplitudeEitherChannel(wav, kCalmRoot, 3.3, 0.6);
  const double again = ToneAmplitudeEitherChannel(wav, kCalmRoot, 5.0, 0.6);
  EXPECT_GT(full, kHeard);
  EXPECT_LT(quiet, full * 0.01);
  EXPECT_GT(quiet, full * 0.001);  // -50 dB is quiet, not silent
  EXPECT_GT(again, full * 0.7);
  EXPECT_LT(RmsLevel(wav, 6.1, 0.8), 1.0);
}

}  // namespace
