/*
 * Drives the music controller from the query that obtains it, through curves, a track and a zone,
 * to entering and leaving that zone. The controller's reports are the evidence: Record collects
 * them in a Reports, StateReport asks for one, and RunUntilState does so after each frame until
 * the wanted state shows. The steps build on one another, since the expected states follow from
 * the positions set and the frames run before them.
 */
#include <string>
#include <vector>

#include "host_session.h"
#include "ksound/music_control.h"

namespace {

struct Reports {
  std::vector<std::wstring> states;
  std::vector<ZoneReport> zones;
  void* userData = nullptr;
};

void KSOUND_CALLBACK Record(int32_t kind, const void* data, void* userData) {
  auto* reports = static_cast<Reports*>(userData);
  reports->userData = userData;
  // kind decides what data points to: a wide string for a state, a ZoneReport for a zone.
  if (kind == kMusicReportState)
    reports->states.push_back(static_cast<const wchar_t*>(data));
  else if (kind == kMusicReportZone)
    reports->zones.push_back(*static_cast<const ZoneReport*>(data));
}

std::wstring StateReport(IMusicControl* control, Reports& reports) {
  reports.states.clear();
  // The list is read straight after Dump, so the callback must have run by the time it returns.
  // Any count but one gives text such as <0 reports>, which matches no expected state.
  control->Dump(0);
  return reports.states.size() == 1 ? reports.states[0]
                                    : L"<" + std::to_wstring(reports.states.size()) + L" reports>";
}

std::wstring State(const wchar_t* state, const wchar_t* file, int volume) {
  return std::wstring(L"State -> ") + state + L"\nMusicFile -> " + file + L"\nVolume -> " +
         std::to_wstring(volume);
}

bool ExpectReport(Checks& checks, const std::wstring& actual, const std::wstring& expected,
                  const std::string& name) {
  return checks.Expect(
      actual == expected, name,
      "got \"" + Printable(actual) + "\", expected \"" + Printable(expected) + "\"");
}

// Runs frames, reporting the state each frame, until the report starts with
// prefix; returns the report (empty when the deadline passed first).
std::wstring RunUntilState(HostSession& session, IMusicControl* control, Reports& reports,
                           const std::wstring& prefix, double seconds) {
  std::wstring found;
  session.RunSeconds(seconds, [&] {
    const std::wstring report = StateReport(control, reports);
    // true keeps the frames running. The state is sampled once per frame, so the report kept is
    // from the first frame that shows it.
    if (report.compare(0, prefix.size(), prefix) != 0) return true;
    found = report;
    return false;
  });
  return found;
}

}  // namespace

void CheckController(HostSession& session) {
  ISound* sound = session.sound;
  Checks& checks = session.checks;

  IMusicControl* control = nullptr;
  checks.ExpectEqual(sound->QueryInterface(IID_IMusicControl, reinterpret_cast<void**>(&control)),
                     S_OK, "QueryInterface(IID_IMusicControl) succeeds");
  if (!checks.Expect(control != nullptr, "QueryInterface(IID_IMusicControl) gives the controller"))
    return;
  // One reference is the sound system's and one came from the query, so this one makes 3; the
  // Release that ends the function leaves 1.
  checks.ExpectEqual(control->AddRef(), 3,
                     "the controller is held by the sound system and the game");
  checks.ExpectEqual(control->Release(), 2, "controller Release gives the count back");
  checks.ExpectEqual(sound->AddRef(), 2, "the query added no reference to the sound system");
  sound->Release();
  // Seeded with a known non-null address, so that a refused query writing null would show as well.
  void* untouched = &session;
  checks.ExpectEqual(control->QueryInterface(IID_IMusicControl, &untouched),
                     static_cast<int32_t>(0x80004001),
                     "the controller answers every query with E_NOTIMPL");
  checks.Expect(untouched == &session, "a refused query leaves the out pointer alone");

  const int32_t steps[] = {0, 30};
  const int32_t rising[] = {0, 10000};
  const int32_t falling[] = {10000, 0};
  checks.ExpectEqual(control->AddFadeCurve(1, steps, rising, 2), 1, "AddFadeCurve of a fade-in");
  checks.ExpectEqual(control->AddFadeCurve(2, steps, falling, 2), 1, "AddFadeCurve of a fade-out");
  // Were curve 1 replaced here, the fade-in would begin at 10000 and the Starting check below,
  // which expects 0, would fail.
  checks.ExpectEqual(control->AddFadeCurve(1, steps, falling, 2), 0,
                     "AddFadeCurve refuses a known id");
  checks.ExpectEqual(control->AddMusic(7, kMusicPath, 1, 2), 1, "AddMusic of the track");
  checks.ExpectEqual(control->AddMusic(7, L"other.mp3", 1, 2), 0, "AddMusic refuses a known id");
  const int32_t playlist[] = {7};
  checks.ExpectEqual(control->AddZone(1, 100, -50, 0, 5, playlist, 1), 1, "AddZone");

  Reports reports;
  control->SetCallback(Record);
  control->SetUserData(&reports);
  ExpectReport(checks, StateReport(control, reports), State(L"Stop", L"(null)", 10000),
               "a fresh controller reports Stop");
  checks.Expect(reports.userData == &reports, "the report carries the user data");

  // Area 1 is the zone's. The point (0, 0) is not its centre (100, -50), yet with radius 0 the
  // zone is expected to be entered.
  control->SetPosition(1, 0, 0);
  session.timeline.Mark("controller-start");
  session.RunFrames(1);
  ExpectReport(checks, StateReport(control, reports), State(L"Starting", kMusicPath, 0),
               "entering the zone starts its track with a fade-in");
  const std::wstring playing = RunUntilState(session, control, reports, L"State -> Playing", 3.0);
  session.timeline.Mark("controller-playing");
  ExpectReport(checks, playing, State(L"Playing", kMusicPath, 10000),
               "after the fade-in the track plays at full volume");

  // Zone reports gather in the list until cleared, and the count below must cover this Dump alone.
  reports.zones.clear();
  control->Dump(1);
  if (checks.ExpectEqual(static_cast<long long>(reports.zones.size()), 1,
                         "Dump(1) reports the one zone")) {
    const ZoneReport& zone = reports.zones[0];
    checks.Expect(
        zone.areaId == 1 && zone.x == 100 && zone.y == -50 && zone.radius == 0 && zone.weight == 5,
        "the zone report has the zone's area, centre, radius and weight");
    ExpectReport(checks, zone.text, L"Weight(5)\n1,music.mp3 Playing ...\n",
                 "the zone report marks the track that plays");
  }

  // Played once by the controller, the track ends by itself and the playlist
  // moves on (here to the same track) with a new fade-in.
  const std::wstring next = RunUntilState(session, control, reports, L"State -> Starting", 6.0);
  session.timeline.Mark("controller-track-ended");
  ExpectReport(checks, next, State(L"Starting", kMusicPath, 0),
               "the track ends by itself and the next playlist entry fades in");

  control->SetPosition(2, 0, 0);
  session.timeline.Mark("controller-left");
  // The spelling is that of the report and must stay, or the prefix never matches.
  const std::wstring stopping = RunUntilState(session, control, reports, L"State -> Stoping", 1.0);
  checks.Expect(!stopping.empty(), "leaving the zone fades the track out",
                Printable(StateReport(control, reports)));
  // The line feed belongs to the prefix: without it, "State -> Stop" would also match "State ->
  // Stoping" and end the wait too early.
  const std::wstring stopped = RunUntilState(session, control, reports, L"State -> Stop\n", 2.0);
  // The volume stays at the 0 where the fade-out ended, while a fresh controller reports 10000.
  ExpectReport(checks, stopped, State(L"Stop", L"(null)", 0),
               "after the fade-out the controller stops");
  session.RunSeconds(1.0);
  session.timeline.Mark("controller-done");

  checks.ExpectEqual(control->Release(), 1, "the game's controller reference is released");
}
