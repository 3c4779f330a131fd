// A controller driving a scripted player: the player records the calls the
// controller makes on it and reports IsPlaying as the test says.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <set>
#include <string>
#include <vector>

#include "control/music_controller.h"
#include "core/utf16.h"
#include "music/kmusic.h"
#include "support/memory_file_system.h"

namespace ksound {

class ScriptedPlayer : public KMusic {
 public:
  int Open(const KSoundPathChar* path) override {
    const std::string name = Utf16ToUtf8(path);
    calls.push_back("Open " + name);
    // Open replaces whatever was open: nothing plays until Play.
    playing = false;
    opened = failing.count(name) == 0;
    return opened ? 1 : 0;
  }
  void Close() override {
    calls.push_back("Close");
    opened = false;
    playing = false;
  }
  void Play(int loop) override {
    calls.push_back("Play " + std::to_string(loop));
    if (opened) playing = true;
  }
  void Stop() override {
    calls.push_back("Stop");
    playing = false;
  }
  void SetVolume(LONG attenuation) override {
    calls.push_back("SetVolume " + std::to_string(attenuation));
  }
  int IsPlaying() override { return playing ? 1 : 0; }

  // The calls since the last TakeCalls.
  std::vector<std::string> TakeCalls() {
    std::vector<std::string> taken;
    taken.swap(calls);
    return taken;
  }

  bool playing = false;
  bool opened = false;
  std::set<std::string> failing;  // paths whose Open fails
  std::vector<std::string> calls;
};

typedef std::vector<std::string> Calls;

class ControllerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    control = new XMusicControl();
    control->AddRef();
    control->SetPlayerForTesting(&player);
  }
  void TearDown() override {
    control->Release();
    control = nullptr;
  }

  void Curve(int32_t id, std::initializer_list<FadePoint> points) {
    std::vector<int32_t> steps, values;
    for (const FadePoint& p : points) {
      steps.push_back(p.step);
      values.push_back(p.value);
    }
    ASSERT_EQ(
        control->AddFadeCurve(id, steps.data(), values.data(), static_cast<int32_t>(points.size())),
        1);
  }
  void Music(int32_t id, const std::string& path, int32_t fadeIn, int32_t fadeOut) {
    ASSERT_EQ(control->AddMusic(id, Path(path).c_str(), fadeIn, fadeOut), 1);
  }
  // Registers a zone and returns it (the zone list keeps its entries in place).
  const MusicZone* Zone(int32_t area, int32_t x, int32_t y, int32_t radius, int32_t weight,
                        std::vector<int32_t> tracks) {
    control->AddZone(area, x, y, radius, weight, tracks.data(),
                     static_cast<int32_t>(tracks.size()));
    return &control->Zones().back();
  }

  // Runs one Update and returns the calls it made on the player.
  Calls Step() {
    player.TakeCalls();
    control->Update();
    return player.TakeCalls();
  }

  // One update of a scripted sequence: what happens before it, and what the
  // controller is expected to show after it.
  struct Frame {
    std::function<void()> before;  // may be empty
    int32_t state;
    int32_t fadeVolume;
    Calls calls;
  };
  void Run(const std::vector<Frame>& frames) {
    for (size_t i = 0; i < frames.size(); ++i) {
      SCOPED_TRACE("update " + std::to_string(i + 1));
      if (frames[i].before) frames[i].before();
      EXPECT_EQ(Step(), frames[i].calls);
      EXPECT_EQ(control->State(), frames[i].state);
      EXPECT_EQ(control->FadeVolume(), frames[i].fadeVolume);
    }
  }
  std::function<void()> MoveTo(int32_t area, int32_t x, int32_t y) {
    return [this, area, x, y] { control->SetPosition(area, x, y); };
  }
  std::function<void()> TrackEnds() {
    return [this] { player.playing = false; };
  }

  ScriptedPlayer player;  // outlives the controller, which closes it on the way out
  XMusicControl* control = nullptr;
};

}  // namespace ksound
