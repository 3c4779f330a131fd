// Calls made from inside the controller's report callback: every ISound and
// IMusicControl operation, from the first report of Dump(0) and of Dump(1),
// on a sound system whose controller plays a track of its heaviest zone.
// Each call either does what it does outside a report or is refused with a
// "[Music]" line; the reports that follow are the ones the call leaves
// standing, and nothing is used after it is freed (the asan preset sees to
// that).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "control/music_controller.h"
#include "ksound/ksound.h"
#include "platform/portable/test_hooks.h"
#include "support/sound_system_fixture.h"
#include "support/source_files.h"
#include "support/wav_builder.h"

namespace ksound {

namespace {

using ksound_test::CountLiveObjects;

const char kRefusedDump[] = "[Music] Dump called from inside a report, ignored\n";

// What the callback saw: each report's kind and user data, and the call to
// make from inside the first one.
struct Probe {
  std::function<void()> call;
  std::vector<int32_t> kinds;
  std::vector<void*> userData;
};

void KSOUND_CALLBACK ProbeReport(int32_t kind, const void*, void* userData) {
  Probe* probe = static_cast<Probe*>(userData);
  probe->kinds.push_back(kind);
  probe->userData.push_back(userData);
  if (probe->call) {
    const std::function<void()> call = std::move(probe->call);
    probe->call = nullptr;
    call();
  }
}

// The second callback of the rows that change it: counts into its own probe.
Probe g_otherProbe;
void KSOUND_CALLBACK OtherReport(int32_t kind, const void*, void* userData) {
  g_otherProbe.kinds.push_back(kind);
  g_otherProbe.userData.push_back(userData);
}

// One row of the table: the call made from inside the first report, the
// reports Dump(0) and Dump(1) deliver to the probe (three zones are
// registered), and what the call left, checked once Dump has returned.
struct Reentry {
  const char* name;
  std::function<void(class ReportCallbackReentry&)> call;
  int stateReports;
  int zoneReports;
  std::function<void(class ReportCallbackReentry&)> after;
};

class ReportCallbackReentry : public SoundSystemTest,
                              public ::testing::WithParamInterface<std::tuple<int, int>> {
 protected:
  void SetUp() override {
    SoundSystemTest::SetUp();
    files.AddFile("a.mp3", SourceFileBytes("fuzz/corpus/mp3_decoder/lame-e11.mp3"));
    files.AddFile("b.mp3", SourceFileBytes("fuzz/corpus/mp3_decoder/lame-d24.mp3"));
    files.AddFile("hit.wav", Pcm16Wav(1, 22050, std::vector<int16_t>(22050, 3000)).Build());
    CreateAndInit();
    void* out = nullptr;
    ASSERT_EQ(sound->QueryInterface(IID_IMusicControl, &out), S_OK);
    control = static_cast<IMusicControl*>(out);
    controller = static_cast<XMusicControl*>(control);

    const int32_t steps[] = {0, 30};
    const int32_t values[] = {0, 10000};
    ASSERT_EQ(control->AddFadeCurve(1, steps, values, 2), 1);
    ASSERT_EQ(control->AddMusic(1, Path("a.mp3").c_str(), 1, 1), 1);
    ASSERT_EQ(control->AddMusic(2, Path("b.mp3").c_str(), 1, 1), 1);
    const int32_t both[] = {1, 2};
    const int32_t second[] = {2};
    control->AddZone(1, 0, 0, 0, 1, both, 2);
    control->AddZone(1, 0, 0, 100, 2, second, 1);
    control->AddZone(2, 0, 0, 0, 1, both, 2);
    control->SetPosition(1, 0, 0);
    sound->FrameUpdate();
    sound->FrameUpdate();
    ASSERT_EQ(controller->State(), kStateStarting);
    ASSERT_EQ(controller->CurrentZone(), &*std::next(controller->Zones().begin()));
    control->SetCallback(ProbeReport);
    control->SetUserData(&probe);
    g_otherProbe = Probe();
  }

  void TearDown() override {
    if (control != nullptr) control->Release();
    control = nullptr;
    SoundSystemTest::TearDown();
    const ksound_test::LiveObjects live = CountLiveObjects();
    EXPECT_EQ(live.devices + live.buffers + live.notifies + live.events + live.threads, 0) << live;
    EXPECT_EQ(files.OpenFiles(), 0);
  }

 public:
  using SoundSystemTest::files;
  using SoundSystemTest::sound;
  using SoundSystemTest::window;

  // Reports a fresh Dump(mode) delivers to the probe.
  int Reports(int mode) {
    probe.kinds.clear();
    probe.userData.clear();
    control->Dump(mode);
    return static_cast<int>(probe.kinds.size());
  }

  int Mode() const { return std::get<1>(GetParam()); }

  Probe probe;
  IMusicControl* control = nullptr;
  XMusicControl* controller = nullptr;
  int32_t result = -1;
  std::string printed;
};

const Reentry kRows[] = {
    {"ControlQueryInterface",
     [](ReportCallbackReentry& t) {
       void* out = nullptr;
       t.result = t.control->QueryInterface(IID_IMusicControl, &out);
     },
     1, 3,
     [](ReportCallbackReentry& t) { EXPECT_EQ(t.result, static_cast<HRESULT>(0x80004001u)); }},
    {"ControlAddRefAndRelease",
     [](ReportCallbackReentry& t) {
       t.control->AddRef();
       t.result = static_cast<int32_t>(t.control->Release());
     },
     1, 3, [](ReportCallbackReentry& t) { EXPECT_EQ(t.result, 2); }},
    {"AddFadeCurve",
     [](ReportCallbackReentry& t) {
       const int32_t steps[] = {0};
       const int32_t values[] = {5000};
       t.result = t.control->AddFadeCurve(9, steps, values, 1);
     },
     1, 3,
     [](ReportCallbackReentry& t) {
       EXPECT_EQ(t.result, 1);
       EXPECT_EQ(t.controller->FadeCurves().count(9), 1u);
     }},
    {"AddMusic",
     [](ReportCallbackReentry& t) {
       t.result = t.control->AddMusic(7, Path("b.mp3").c_str(), 1, 1);
     },
     1, 3,
     [](ReportCallbackReentry& t) {
       EXPECT_EQ(t.result, 1);
       EXPECT_EQ(t.controller->MusicTable().count(7), 1u);
     }},
    {"AddZone",
     [](ReportCallbackReentry& t) {
       const int32_t tracks[] = {2};
       t.result = t.control->AddZone(1, 0, 0, 0, 0, tracks, 1);
     },
     // The zone added during a report waits for the next Dump.
     1, 3,
     [](ReportCallbackReentry& t) {
       EXPECT_EQ(t.result, 1);
       EXPECT_EQ(t.Reports(1), 4);
     }},
    {"Reset", [](ReportCallbackReentry& t) { t.control->Reset(); },
     // The zones being reported are gone, and so is the callback.
     1, 1,
     [](ReportCallbackReentry& t) {
       EXPECT_TRUE(t.controller->Zones().empty());
       EXPECT_EQ(t.controller->State(), kStateStop);
       EXPECT_EQ(t.controller->Player()->IsPlaying(), 0);
       EXPECT_EQ(t.Reports(0), 0);
     }},
    {"SetPosition", [](ReportCallbackReentry& t) { t.control->SetPosition(2, 0, 0); }, 1, 3,
     [](ReportCallbackReentry& t) {
       // Out of the playing zone: once the fade-in is over, the track fades out.
       for (int frame = 0; frame < 100 && t.controller->State() != kStateStoping; ++frame)
         t.sound->FrameUpdate();
       EXPECT_EQ(t.controller->State(), kStateStoping);
     }},
    {"SetCallbackNull", [](ReportCallbackReentry& t) { t.control->SetCallback(nullptr); }, 1, 1,
     [](ReportCallbackReentry& t) { EXPECT_EQ(t.Reports(1), 0); }},
    {"SetCallbackOther", [](ReportCallbackReentry& t) { t.control->SetCallback(OtherReport); },
     // The later zones go to the new callback.
     1, 1,
     [](ReportCallbackReentry& t) {
       EXPECT_EQ(g_otherProbe.kinds, std::vector<int32_t>(t.Mode() == 1 ? 2 : 0, kMusicReportZone));
     }},
    {"SetUserData", [](ReportCallbackReentry& t) { t.control->SetUserData(&g_otherProbe); },
     // The later zones carry the new user data, into which the callback
     // now counts them.
     1, 1,
     [](ReportCallbackReentry& t) {
       EXPECT_EQ(g_otherProbe.kinds, std::vector<int32_t>(t.Mode() == 1 ? 2 : 0, kMusicReportZone));
       for (void* user : g_otherProbe.userData) EXPECT_EQ(user, &g_otherProbe);
     }},
    {"DumpStateInside",
     [](ReportCallbackReentry& t) {
       testing::internal::CaptureStdout();
       t.control->Dump(0);
       t.printed = testing::internal::GetCapturedStdout();
     },
     1, 3, [](ReportCallbackReentry& t) { EXPECT_EQ(t.printed, kRefusedDump); }},
    {"DumpZonesInside",
     [](ReportCallbackReentry& t) {
       testing::internal::CaptureStdout();
       t.control->Dump(1);
       t.printed = testing::internal::GetCapturedStdout();
     },
     1, 3, [](ReportCallbackReentry& t) { EXPECT_EQ(t.printed, kRefusedDump); }},
    {"SoundQueryInterface",
     [](ReportCallbackReentry& t) {
       void* out = nullptr;
       t.result = t.sound->QueryInterface(IID_IMusicControl, &out);
       EXPECT_EQ(out, static_cast<void*>(t.control));
       if (out != nullptr) static_cast<IMusicControl*>(out)->Release();
       out = nullptr;
       EXPECT_EQ(t.sound->QueryInterface(IID_ISound, &out), S_OK);
       EXPECT_EQ(out, static_cast<void*>(t.sound));
       if (out != nullptr) static_cast<ISound*>(out)->Release();
     },
     1, 3, [](ReportCallbackReentry& t) { EXPECT_EQ(t.result, S_OK); }},
    {"SoundAddRefAndRelease",
     [](ReportCallbackReentry& t) {
       t.sound->AddRef();
       t.result = static_cast<int32_t>(t.sound->Release());
     },
     1, 3, [](ReportCallbackReentry& t) { EXPECT_EQ(t.result, 1); }},
    {"SoundLastRelease",
     [](ReportCallbackReentry& t) {
       t.result = static_cast<int32_t>(t.sound->Release());
       t.sound = nullptr;
     },
     // The controller the game holds outlives the sound system, zones and all;
     // its stream went with the device.
     1, 3,
     [](ReportCallbackReentry& t) {
       EXPECT_EQ(t.result, 0);
       EXPECT_EQ(t.controller->Player()->IsPlaying(), 0);
       EXPECT_EQ(CountLiveObjects().devices, 0);
       EXPECT_EQ(t.Reports(1), 3);
     }},
    {"BothLastReleases",
     [](ReportCallbackReentry& t) {
       t.sound->Release();
       t.sound = nullptr;
       t.result = static_cast<int32_t>(t.control->Release());
       t.control = nullptr;
     },
     // The controller goes once Dump has delivered the reports under way.
     1, 3, [](ReportCallbackReentry& t) { EXPECT_EQ(t.result, 0); }},
    {"Init", [](ReportCallbackReentry& t) { t.result = t.sound->Init(t.window, &t.files); }, 1, 3,
     [](ReportCallbackReentry& t) {
       EXPECT_EQ(t.result, 1);
       // The controller's stream went with the old device; the controller
       // carries on as when a track ends and opens the next one.
       EXPECT_EQ(t.controller->Player()->IsPlaying(), 0);
       for (int frame = 0; frame < 100 && t.controller->Player()->IsPlaying() == 0; ++frame)
         t.sound->FrameUpdate();
       EXPECT_EQ(t.controller->Player()->IsPlaying(), 1);
     }},
    {"PlaySoundAndIsSoundPlaying",
     [](ReportCallbackReentry& t) {
       t.sound->PlaySound(Path("hit.wav").c_str(), 0, 0, 1);
       t.result = t.sound->IsSoundPlaying(Path("hit.wav").c_str());
     },
     1, 3,
     [](ReportCallbackReentry& t) {
       EXPECT_EQ(t.result, 1);
       EXPECT_EQ(t.sound->IsSoundPlaying(Path("hit.wav").c_str()), 1);
     }},
    {"SetSoundVolumeStopSoundStopAllSounds",
     [](ReportCallbackReentry& t) {
       t.sound->PlaySound(Path("hit.wav").c_str(), 0, 0, 1);
       t.sound->PlaySound(Path("hit.wav").c_str(), 0, 0, 1);
       t.sound->SetSoundVolume(Path("hit.wav").c_str(), -500);
       t.sound->StopSound(Path("hit.wav").c_str());
       t.result = t.sound->IsSoundPlaying(Path("hit.wav").c_str());
       t.sound->StopAllSounds();
     },
     1, 3,
     [](ReportCallbackReentry& t) {
       EXPECT_EQ(t.result, 1);
       EXPECT_EQ(t.sound->IsSoundPlaying(Path("hit.wav").c_str()), 0);
     }},
    {"PlayMusicAndStopMusic",
     [](ReportCallbackReentry& t) {
       const int threads = CountLiveObjects().threads;
       t.sound->PlayMusic(Path("b.mp3").c_str(), 1);
       t.result = CountLiveObjects().threads - threads;
       t.sound->StopMusic();
     },
     // A second worker, for PlayMusic's stream.
     1, 3, [](ReportCallbackReentry& t) { EXPECT_EQ(t.result, 1); }},
    {"SetMusicVolume", [](ReportCallbackReentry& t) { t.sound->SetMusicVolume(4000); }, 1, 3,
     [](ReportCallbackReentry& t) { EXPECT_EQ(t.controller->MasterVolume(), 4000); }},
    {"FrameUpdate",
     [](ReportCallbackReentry& t) {
       t.result = t.controller->FadeStep();
       t.sound->FrameUpdate();
     },
     1, 3, [](ReportCallbackReentry& t) { EXPECT_EQ(t.controller->FadeStep(), t.result + 1); }},
};

TEST_P(ReportCallbackReentry, CallFromTheFirstReportWorksOrIsRefused) {
  const Reentry& row = kRows[std::get<0>(GetParam())];
  const int mode = std::get<1>(GetParam());
  probe.call = [this, &row] { row.call(*this); };
  control->Dump(mode);
  EXPECT_EQ(static_cast<int>(probe.kinds.size()), mode == 0 ? row.stateReports : row.zoneReports);
  for (void* user : probe.userData) EXPECT_EQ(user, &probe);
  row.after(*this);
}

INSTANTIATE_TEST_SUITE_P(EveryCall, ReportCallbackReentry,
                         ::testing::Combine(::testing::Range(0, static_cast<int>(std::size(kRows))),
                                            ::testing::Values(0, 1)),
                         [](const ::testing::TestParamInfo<std::tuple<int, int>>& info) {
                           return std::string(kRows[std::get<0>(info.param)].name) + "_Dump" +
                                  std::to_string(std::get<1>(info.param));
                         });

}  // namespace

}  // namespace ksound
