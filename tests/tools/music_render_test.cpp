// ksound-play --out MUSIC.mp3 EFFECT.wav...: the music heard from the start
// to the end of the file, the effects spread over it, and --volume.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "demo_files.h"
#include "mp3_file.h"
#include "music_show.h"
#include "rendered_wav.h"
#include "tool_process.h"

namespace {

struct Rendered {
  ToolRun run;
  RenderedWav wav;
};

Rendered Render(const std::vector<std::string>& arguments) {
  Rendered rendered;
  const ScratchFolder scratch;
  const std::string out = scratch.Path() + "music.wav";
  std::vector<std::string> all = {"--out", out};
  all.insert(all.end(), arguments.begin(), arguments.end());
  rendered.run = RunKsoundPlay(all);
  std::string reason;
  if (rendered.run.exitCode == 0) {
    EXPECT_TRUE(ReadRenderedWav(out, rendered.wav, reason)) << reason;
  }
  return rendered;
}

class MusicRender : public ::testing::Test {
 protected:
  void SetUp() override {
    SKIP_WITHOUT_DEMO();
    ASSERT_TRUE(ksound_tools::MeasureMp3File(DemoFile("calm.mp3"), calm));
    ASSERT_GT(calm.frames, 0u);
  }

  ksound::Mp3StreamLength calm;
};

TEST_F(MusicRender, PlaysTheMusicFromItsStartUntilThePlayerStopsItAtItsEnd) {
  const Rendered rendered = Render({DemoFile("calm.mp3")});
  ASSERT_EQ(rendered.run.exitCode, 0) << rendered.run.err;
  const RenderedWav& wav = rendered.wav;
  EXPECT_EQ(wav.sampleRate, 48000u) << "the rate of the virtual-time output";
  EXPECT_EQ(wav.channels, 2);
  // The eight seconds of the track are heard from the start, and the
  // rendering ends with them, within a frame of the game.
  const double trackEnd = calm.Seconds();
  EXPECT_NEAR(wav.Seconds(), trackEnd, 1.0 / 60 + 0.01);
  EXPECT_GT(ToneAmplitudeEitherChannel(wav, kCalmRoot, 0.1, 0.2), 800.0);
  // Still heard in its last second, before the track's own fade-out: the
  // end of the file is not cut off.
  EXPECT_GT(ToneAmplitudeEitherChannel(wav, kCalmRoot, trackEnd - 0.8, 0.5), 800.0);
  EXPECT_LT(ToneAmplitudeEitherChannel(wav, kTenseRoot, 0.5, 5.0), 150.0);
  EXPECT_NE(rendered.run.out.find("wrote "), std::string::npos);
  EXPECT_NE(rendered.run.out.find(" s mixed at 48000 Hz\n"), std::string::npos) << rendered.run.out;
  // Standard error is no terminal here: no status line in it.
  EXPECT_EQ(rendered.run.err, "");
}

TEST_F(MusicRender, SpreadsTheEffectsOverTheHeardMusic) {
  const Rendered rendered =
      Render({DemoFile("calm.mp3"), DemoFile("chime.wav"), DemoFile("bell.wav")});
  ASSERT_EQ(rendered.run.exitCode, 0) << rendered.run.err;
  const double heard = calm.Seconds();
  const std::vector<double> times = ksound_play::SpreadEffects(2, 0, heard);
  ASSERT_EQ(times.size(), 2u);
  // A third and two thirds of the way through the music.
  EXPECT_NEAR(times[0], heard / 3, 1e-9);
  EXPECT_NEAR(times[1], 2 * heard / 3, 1e-9);
  const double tones[] = {kChimeTone, kBellTone};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i == 0 ? "chime.wav" : "bell.wav");
    // Played on the first frame at or after its time.
    EXPECT_LT(ToneAmplitudeEitherChannel(rendered.wav, tones[i], times[i] - 0.35, 0.3), 150.0);
    EXPECT_GT(ToneAmplitudeEitherChannel(rendered.wav, tones[i], times[i] + 1.0 / 60, 0.15),
              2000.0);
  }
}

TEST_F(MusicRender, VolumeIsLinearInDecibels) {
  struct Case {
    int volume;
    double decibels;  // of the music relative to full volume
  };
  const Case cases[] = {{9000, -10}, {8000, -20}};
  const Rendered full = Render({"--volume", "10000", DemoFile("calm.mp3")});
  ASSERT_EQ(full.run.exitCode, 0) << full.run.err;
  const double reference = ToneAmplitudeEitherChannel(full.wav, kCalmRoot, 0.5, 3.0);
  for (const Case& item : cases) {
    SCOPED_TRACE(item.volume);
    const Rendered quieter =
        Render({"--volume", std::to_string(item.volume), DemoFile("calm.mp3")});
    ASSERT_EQ(quieter.run.exitCode, 0) << quieter.run.err;
    const double level = ToneAmplitudeEitherChannel(quieter.wav, kCalmRoot, 0.5, 3.0);
    EXPECT_NEAR(20 * std::log10(level / reference), item.decibels, 1.0);
  }
  const Rendered silent = Render({"--volume", "0", DemoFile("calm.mp3")});
  ASSERT_EQ(silent.run.exitCode, 0) << silent.run.err;
  EXPECT_LT(RmsLevel(silent.wav, 0, silent.wav.Seconds()), 1.0);
}

TEST_F(MusicRender, ATwentyTwoKilohertzMonoTrackPlaysOnBothSides) {
  const Rendered rendered = Render({DemoFile("tense.mp3")});
  ASSERT_EQ(rendered.run.exitCode, 0) << rendered.run.err;
  const double start = 0.5;
  const double left = ToneAmplitude(rendered.wav, 0, kTenseRoot, start, 2.0);
  const double right = ToneAmplitude(rendered.wav, 1, kTenseRoot, start, 2.0);
  EXPECT_GT(left, 800.0);
  EXPECT_NEAR(left, right, left * 0.05);
}

// KSOUND_OUTPUT naming the virtual-time output itself, with or without a
// rate: ksound-play drives it as --out does, and the whole track is mixed
// into the file at that rate (a real-time clock would leave it empty).
TEST_F(MusicRender, TheManualOutputNamedInTheEnvironmentIsDrivenAtAnyRate) {
  struct Case {
    const char* kind;
    uint32_t rate;
  };
  for (const Case& item :
       {Case{"manual", 48000}, Case{"manual@44100", 44100}, Case{"manual@22050", 22050}}) {
    SCOPED_TRACE(item.kind);
    const ScratchFolder scratch;
    const std::string out = scratch.Path() + "music.wav";
    const ToolRun run =
        RunKsoundPlay({DemoFile("calm.mp3")}, {{"KSOUND_OUTPUT", item.kind + (":" + out)}});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    RenderedWav wav;
    std::string reason;
    ASSERT_TRUE(ReadRenderedWav(out, wav, reason)) << reason;
    EXPECT_EQ(wav.sampleRate, item.rate);
    EXPECT_NEAR(wav.Seconds(), calm.Seconds(), 1.0 / 60 + 0.01);
    EXPECT_GT(ToneAmplitudeEitherChannel(wav, kCalmRoot, 0.5, 2.0), 800.0);
  }
}

}  // namespace
