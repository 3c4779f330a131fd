// The printing of the controller's reports: only what changed, never past
// the report buffers.
#include "dump_reporter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// A controller that only answers Dump, with the reports a test sets.
class ReportingControl final : public IMusicControl {
 public:
  // The state text Dump hands out, one field to a line as the reporter expects it. Tests replace
  // it between polls to stage a change.
  std::u16string state = u"State -> Stop\nMusicFile -> (null)\nVolume -> 10000";
  std::vector<ZoneReport> zones;

  void AddZoneReport(int32_t weight, const std::u16string& text) {
    // The zeroed report and the limit of 1023 characters together leave the last of the 1024 units
    // zero, so a text added here is always terminated.
    ZoneReport report = {};
    report.areaId = 1;
    report.weight = weight;
    for (size_t i = 0; i < text.size() && i < 1023; ++i) report.text[i] = text[i];
    zones.push_back(report);
  }

  HRESULT KSOUND_STDCALL QueryInterface(REFIID, void**) override { return E_NOTIMPL_CODE; }
  // References are not counted: the fixture owns the control as a plain member, and a Release must
  // not delete it.
  ULONG KSOUND_STDCALL AddRef() override { return 1; }
  ULONG KSOUND_STDCALL Release() override { return 1; }
  int32_t KSOUND_STDCALL AddFadeCurve(int32_t, const int32_t*, const int32_t*, int32_t) override {
    return 1;
  }
  int32_t KSOUND_STDCALL AddMusic(int32_t, const KSoundPathChar*, int32_t, int32_t) override {
    return 1;
  }
  int32_t KSOUND_STDCALL AddZone(int32_t, int32_t, int32_t, int32_t, int32_t, const int32_t*,
                                 int32_t) override {
    return 1;
  }
  void KSOUND_STDCALL Reset() override {}
  void KSOUND_STDCALL SetPosition(int32_t, int32_t, int32_t) override {}
  void KSOUND_STDCALL SetCallback(MusicReportCallback value) override { callback = value; }
  void KSOUND_STDCALL SetUserData(void* value) override { userData = value; }
  // Answers within the call, through the callback set before: mode 0 gives the state text once,
  // mode 1 gives one call per zone. Without a callback it does nothing.
  void KSOUND_STDCALL Dump(int32_t mode) override {
    if (callback == nullptr) return;
    if (mode == 0) callback(kMusicReportState, state.c_str(), userData);
    if (mode == 1)
      for (const ZoneReport& zone : zones) callback(kMusicReportZone, &zone, userData);
  }

 private:
  static constexpr HRESULT E_NOTIMPL_CODE = static_cast<HRESULT>(0x80004001u);
  MusicReportCallback callback = nullptr;
  void* userData = nullptr;
};

class DumpReporterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The stream writes to memory that it allocates and may move as it grows. buffer and size are
    // up to date only after a flush or a close.
    stream = open_memstream(&buffer, &size);
    ASSERT_NE(stream, nullptr);
  }
  void TearDown() override {
    // Closing comes first because it still writes to the buffer; the buffer then belongs to the
    // caller and has to be freed here.
    if (stream != nullptr) std::fclose(stream);
    std::free(buffer);
  }
  // Returns everything printed since the test began, not just what the last poll added, so later
  // expectations repeat the earlier lines.
  std::string Printed() {
    std::fflush(stream);
    return std::string(buffer, size);
  }

  char* buffer = nullptr;
  size_t size = 0;
  std::FILE* stream = nullptr;
  int interruptions = 0;
  ReportingControl control;
};

TEST_F(DumpReporterTest, PrintsOnlyWhenTheStateTrackOrZonesChange) {
  ksound_play::DumpReporter reporter(stream, [this] { ++interruptions; });
  reporter.Attach(&control);
  control.AddZoneReport(5, u"Weight(5)\n1,a.mp3 \n");

  reporter.Poll(&control, 0.0);
  EXPECT_EQ(Printed(),
            "[   0.00 s] State -> Stop | MusicFile -> (null) | Volume -> 10000\n"
            "[   0.00 s]   zone 1 (area 1 at 0,0 radius 0): Weight(5) | 1,a.mp3\n");

  // Neither of these two polls may print: the first finds nothing changed, the second only another
  // volume.
  reporter.Poll(&control, 0.5);
  control.state = u"State -> Stop\nMusicFile -> (null)\nVolume -> 20";
  reporter.Poll(&control, 1.0);
  // The first poll printed two lines but called the interruption function once: it is counted per
  // poll that prints, not per line.
  EXPECT_EQ(interruptions, 1);

  control.state = u"State -> Starting\nMusicFile -> a.mp3\nVolume -> 0";
  control.zones.clear();
  control.AddZoneReport(5, u"Weight(5)\n1,a.mp3 Playing ...\n");
  reporter.Poll(&control, 1.25);
  control.state = u"State -> Starting\nMusicFile -> a.mp3\nVolume -> 5000";
  reporter.Poll(&control, 1.5);
  // Here only the zone text changes, from a.mp3 to b.mp3, so the zone line is printed without a
  // state line before it.
  control.zones.clear();
  control.AddZoneReport(5, u"Weight(5)\n1,b.mp3 Playing ...\n");
  reporter.Poll(&control, 2.0);

  EXPECT_EQ(Printed(),
            "[   0.00 s] State -> Stop | MusicFile -> (null) | Volume -> 10000\n"
            "[   0.00 s]   zone 1 (area 1 at 0,0 radius 0): Weight(5) | 1,a.mp3\n"
            "[   1.25 s] State -> Starting | MusicFile -> a.mp3 | Volume -> 0\n"
            "[   1.25 s]   zone 1 (area 1 at 0,0 radius 0): Weight(5) | 1,a.mp3 Playing ...\n"
            "[   2.00 s]   zone 1 (area 1 at 0,0 radius 0): Weight(5) | 1,b.mp3 Playing ...\n");
  // One for each of the polls at 0.00, 1.25 and 2.00 s; the three others printed nothing.
  EXPECT_EQ(interruptions, 3);
}

TEST_F(DumpReporterTest, AZoneTextWithoutTerminatorIsReadToTheBufferEnd) {
  ksound_play::DumpReporter reporter(stream, nullptr);
  reporter.Attach(&control);
  ZoneReport full = {};
  // Fills the whole array, so no zero marks the end and the reader has to stop by the array's
  // size.
  for (size_t i = 0; i < 1024; ++i) full.text[i] = u'x';
  control.zones.push_back(full);
  reporter.Poll(&control, 0.0);
  const std::string printed = Printed();
  EXPECT_NE(printed.find(std::string(1024, 'x') + "\n"), std::string::npos);
  // The line above shows that no character was lost; this one shows that none was read beyond the
  // array.
  EXPECT_EQ(printed.find(std::string(1025, 'x')), std::string::npos);
}

// OneLine drops the blank after "a.mp3", and the final newline adds no separator. StateKey leaves
// the volume out, so two states that differ only there have the same key.
TEST(DumpText, JoinsLinesWithoutTheirTrailingBlanks) {
  EXPECT_EQ(ksound_play::OneLine("Weight(1)\n1,a.mp3 \n2,b.mp3 Playing ...\n"),
            "Weight(1) | 1,a.mp3 | 2,b.mp3 Playing ...");
  EXPECT_EQ(ksound_play::OneLine(""), "");
  EXPECT_EQ(ksound_play::StateKey("State -> Playing\nMusicFile -> a.mp3\nVolume -> 77"),
            "State -> Playing\nMusicFile -> a.mp3");
}

}  // namespace
