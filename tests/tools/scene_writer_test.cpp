// The scene writer: what it writes reads back as the same scene, times to the
// last bit, so that a walk recorded frame by frame replays frame by frame.
#include "scene_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scene_parser.h"

namespace {

using ksound_play::ParseScene;
using ksound_play::Scene;
using ksound_play::WriteScene;

// Seconds at which a frame begins, at 60 frames a second. The cast comes before the division to
// keep the fraction: frame 90 gives 1.5, where whole numbers would give 1.
double FrameTime(int frame) { return static_cast<double>(frame) / 60; }

// Puts at least one entry in each list the first test compares. Neighbouring numbers mostly
// differ, so that two fields written or read in swapped places show up as a mismatch.
Scene RecordedScene() {
  Scene scene;
  scene.duration = FrameTime(1001);
  scene.volume = 7300;
  scene.curves.push_back({0, 1, {0, 60}, {0, 10000}});
  // An id below zero and a curve of a single point. The tracks name both curves in opposite
  // places, so exchanging fade-in and fade-out cannot go unnoticed.
  scene.curves.push_back({0, -4, {0}, {5000}});
  // A space in one name and a # in the other, which must not cut the name short when the line is
  // read back.
  scene.tracks.push_back({0, 1, "the calm.mp3", 1, -4});
  scene.tracks.push_back({0, 2, "music/tense#2.mp3", -4, 1});
  scene.zones.push_back({0, 1, 0, 0, 0, 1, {1}});
  // The track list is out of order and names 2 twice; it is compared as a whole, so sorting it or
  // dropping the repeat would fail the test.
  scene.zones.push_back({0, 1, -1000, 250, 400, -5, {2, 1, 2}});
  // Frame times that have no short decimal, a jump to another area, and two
  // points at one time.
  for (int frame : {0, 1, 7, 599, 600, 601})
    scene.listener.push_back({0, FrameTime(frame), 1, frame * 3 - 900, -frame});
  scene.listener.push_back({0, FrameTime(601), 2, 5, 5});
  scene.effects.push_back({0, FrameTime(13), "a b.wav", -10000, -300});
  scene.effects.push_back({0, FrameTime(13), "c.wav", 0, 0});
  scene.volumeChanges.push_back({0, FrameTime(100), 0});
  scene.windowChanges.push_back({0, FrameTime(700), true});
  scene.windowChanges.push_back({0, FrameTime(777), false});
  return scene;
}

// Each size is asserted before the loop over it, because the loops index both scenes by the same
// i.
TEST(SceneWriter, WhatItWritesReadsBackAsTheSameScene) {
  const Scene written = RecordedScene();
  std::string text;
  std::string error;
  ASSERT_TRUE(WriteScene(written, text, error)) << error;
  Scene read;
  std::vector<std::string> errors;
  // The message is built only when the assertion fails, and errors[0] then counts on ParseScene
  // having reported at least one error.
  ASSERT_TRUE(ParseScene(text, "recorded.scene", read, errors)) << errors[0] << "\n" << text;

  // EXPECT_EQ compares doubles exactly, without a tolerance, so a time written with too few digits
  // fails here.
  EXPECT_EQ(read.duration, written.duration) << text;
  EXPECT_EQ(read.volume, written.volume);
  ASSERT_EQ(read.curves.size(), written.curves.size());
  for (size_t i = 0; i < read.curves.size(); ++i) {
    EXPECT_EQ(read.curves[i].id, written.curves[i].id);
    EXPECT_EQ(read.curves[i].steps, written.curves[i].steps);
    EXPECT_EQ(read.curves[i].values, written.curves[i].values);
  }
  ASSERT_EQ(read.tracks.size(), written.tracks.size());
  for (size_t i = 0; i < read.tracks.size(); ++i) {
    EXPECT_EQ(read.tracks[i].path, written.tracks[i].path);
    EXPECT_EQ(read.tracks[i].fadeInCurve, written.tracks[i].fadeInCurve);
    EXPECT_EQ(read.tracks[i].fadeOutCurve, written.tracks[i].fadeOutCurve);
  }
  ASSERT_EQ(read.zones.size(), written.zones.size());
  for (size_t i = 0; i < read.zones.size(); ++i) {
    const auto& a = read.zones[i];
    const auto& b = written.zones[i];
    // Gathered in one vector so that a failure prints all five numbers of both zones together.
    EXPECT_EQ(std::vector<int32_t>({a.area, a.x, a.y, a.radius, a.weight}),
              std::vector<int32_t>({b.area, b.x, b.y, b.radius, b.weight}));
    EXPECT_EQ(a.tracks, b.tracks);
  }
  ASSERT_EQ(read.listener.size(), written.listener.size());
  for (size_t i = 0; i < read.listener.size(); ++i) {
    EXPECT_EQ(read.listener[i].time, written.listener[i].time) << i;
    EXPECT_EQ(read.listener[i].area, written.listener[i].area);
    EXPECT_EQ(read.listener[i].x, written.listener[i].x);
    EXPECT_EQ(read.listener[i].y, written.listener[i].y);
  }
  // From here on the expected values are literals repeated from RecordedScene; a change there
  // needs the same change here.
  ASSERT_EQ(read.effects.size(), 2u);
  EXPECT_EQ(read.effects[0].path, "a b.wav");
  EXPECT_EQ(read.effects[0].time, FrameTime(13));
  EXPECT_EQ(read.effects[0].pan, -10000);
  EXPECT_EQ(read.effects[0].volume, -300);
  EXPECT_EQ(read.effects[1].path, "c.wav");
  ASSERT_EQ(read.volumeChanges.size(), 1u);
  EXPECT_EQ(read.volumeChanges[0].time, FrameTime(100));
  EXPECT_EQ(read.volumeChanges[0].volume, 0);
  ASSERT_EQ(read.windowChanges.size(), 2u);
  EXPECT_TRUE(read.windowChanges[0].minimised);
  EXPECT_EQ(read.windowChanges[1].time, FrameTime(777));
  EXPECT_FALSE(read.windowChanges[1].minimised);
}

// 90/60 and 3/60 have short decimals, which must come out without extra digits. 1/60 has no finite
// decimal, so its text is not spelled out, only read back and compared exactly.
TEST(SceneWriter, TimesAreAsShortAsTheyCanBe) {
  EXPECT_EQ(ksound_play::ExactSeconds(0), "0");
  EXPECT_EQ(ksound_play::ExactSeconds(FrameTime(90)), "1.5");
  EXPECT_EQ(ksound_play::ExactSeconds(FrameTime(3)), "0.05");
  const std::string third = ksound_play::ExactSeconds(FrameTime(1));
  EXPECT_EQ(std::stod(third), FrameTime(1)) << third;
}

// An empty name and one with a double quote must make WriteScene return false and give the reason,
// instead of writing a line that would not read back.
TEST(SceneWriter, RefusesAFileNameNoLineCanHold) {
  for (const char* name : {"", "say \"hi\".wav"}) {
    SCOPED_TRACE(name);
    Scene scene;
    scene.effects.push_back({0, 1, name, 0, 0});
    std::string text;
    std::string error;
    EXPECT_FALSE(WriteScene(scene, text, error));
    EXPECT_NE(error.find("cannot be written in a scene line"), std::string::npos) << error;
  }
}

}  // namespace
