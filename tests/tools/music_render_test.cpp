// ksound-play --out MUSIC.mp3 EFFECT.wav...: the music heard from the end of
// the stream's silent first half to the end of the file, the effects spread
// over it, and --volume.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "demo_files.h"
#include "mp3_scan.h"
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
    ASSERT_TRUE(ksound_play::MeasureMp3File(DemoFile("calm.mp3"), calm));
    ASSERT_GT(calm.frames, 0u);
    latency = ksound_play::StreamLatencySeconds(calm.sampleRate, calm.channels);
  }

  ksound_play::Mp3Length calm;
  double latency = 0;
};

TEST_F(MusicRender, PlaysTheMusicUntilThePlayerStopsIt) {
  const Rendered rendered = Render({DemoFile("calm.mp3")});
  ASSERT_EQ(rendered.run.exitCode, 0) << rendered.run.err;
  const RenderedWav& wav = rendered.wav;
  EXPECT_EQ(wav.sampleRate, 48000u) << "the rate of the virtual-time output";
  EXPECT_EQ(wav.channels, 2);
  // The eight seconds of the track are heard from the end of the silent
  // first half to their end; the player stops after the rest of the last
  // half, which is silence.
  const double end = ksound_play::PlayedOnceEndSeconds(calm);
  const double trackEnd = latency + calm.seconds;
  EXPECT_GT(end, trackEnd);
  EXPECT_LT(end, trackEnd + latency);
  EXPECT_NEAR(wav.Seconds(), end, 1.0 / 60);
  EXPECT_LT(RmsLevel(wav, 0.05, latency - 0.1), 1.0);
  EXPECT_GT(ToneAmplitudeEitherChannel(wav, kCalmRoot, latency + 0.5, 1.0), 800.0);
  // Still heard in its last second, before the track's own fade-out: the
  // end of the file is not cut off.
  EXPECT_GT(ToneAmplitudeEitherChannel(wav, kCalmRoot, trackEnd - 0.8, 0.5), 800.0);
  ASSERT_GT(end - trackEnd, 0.06) << "a stretch of the last half after the file's end";
  EXPECT_LT(RmsLevel(wav, trackEnd + 0.02, end - trackEnd - 0.04), 1.0);
  EXPECT_LT(ToneAmplitudeEitherChannel(wav, kTenseRoot, latency + 0.5, 5.0), 150.0);
  EXPECT_NE(rendered.run.out.find("wrote "), std::string::npos);
  EXPECT_NE(rendered.run.out.find(" s mixed at 48000 Hz\n"), std::string::npos) << rendered.run.out;
  // Standard error is no terminal here: no status line in it.
  EXPECT_EQ(rendered.run.err, "");
}

TEST_F(MusicRender, SpreadsTheEffectsOverTheHeardMusic) {
  const Rendered rendered =
      Render({DemoFile("calm.mp3"), DemoFile("chime.wav"), DemoFile("bell.wav")});
  ASSERT_EQ(rendered.run.exitCode, 0) << rendered.run.err;
  const double heard = calm.seconds;
  const std::vector<double> times = ksound_play::SpreadEffects(2, latency, heard);
  ASSERT_EQ(times.size(), 2u);
  // A third and two thirds of the way through the heard music.
  EXPECT_NEAR(times[0], latency + heard / 3, 1e-9);
  EXPECT_NEAR(times[1], latency + 2 * heard / 3, 1e-9);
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
  const double reference = ToneAmplitudeEitherChannel(full.wav, kCalmRoot, latency + 0.5, 3.0);
  for (const Case& item : cases) {
    SCOPED_TRACE(item.volume);
    const Rendered quieter =
        Render({"--volume", std::to_string(item.volume), DemoFile("calm.mp3")});
    ASSERT_EQ(quieter.run.exitCode, 0) << quieter.run.err;
    const double level = ToneAmplitudeEitherChannel(quieter.wav, kCalmRoot, latency + 0.5, 3.0);
    EXPECT_NEAR(20 * std::log10(level / reference), item.decibels, 1.0);
  }
  const Rendered silent = Render({"--volume", "0", DemoFile("calm.mp3")});
  ASSERT_EQ(silent.run.exitCode, 0) << silent.run.err;
  EXPECT_LT(RmsLevel(silent.wav, 0, silent.wav.Seconds()), 1.0);
}

TEST_F(MusicRender, ATwentyTwoKilohertzMonoTrackPlaysOnBothSides) {
  const Rendered rendered = Render({DemoFile("tense.mp3")});
  ASSERT_EQ(rendered.run.exitCode, 0) << rendered.run.err;
  ksound_play::Mp3Length tense;
  ASSERT_TRUE(ksound_play::MeasureMp3File(DemoFile("tense.mp3"), tense));
  const double start = ksound_play::StreamLatencySeconds(tense.sampleRate, tense.channels) + 0.5;
  const double left = ToneAmplitude(rendered.wav, 0, kTenseRoot, start, 2.0);
  const double right = ToneAmplitude(rendered.wav, 1, kTenseRoot, start, 2.0);
  EXPECT_GT(left, 800.0);
  EXPECT_NEAR(left, right, left * 0.05);
}

}  // namespace
