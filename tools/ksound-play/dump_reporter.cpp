/*
 * Polls a music controller for its two reports and prints them when they differ from what was
 * printed last. Attach registers Receive as the callback; each Poll empties state and zones, calls
 * Dump twice so that Receive refills them, then compares the result with the copies kept from the
 * last printing. Attach must therefore come before Poll, and Poll relies on the reports arriving
 * before Dump returns.
 */
#include "dump_reporter.h"

#include <utility>

#include "controller_reports.h"

namespace ksound_play {

using ksound_tools::StateReportText;
using ksound_tools::ZoneReportText;

std::string StateKey(const std::string& stateReport) {
  // The cut drops everything from the volume line on, not just that line. The newline in the
  // pattern keeps it from matching in the middle of a line.
  const size_t volume = stateReport.find("\nVolume -> ");
  return volume == std::string::npos ? stateReport : stateReport.substr(0, volume);
}

std::string OneLine(const std::string& text) {
  std::string joined;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    size_t trimmed = end;
    while (trimmed > start && text[trimmed - 1] == ' ') --trimmed;
    // Added before a line, not after it, so a final newline leaves no separator: "a  \nb\n" gives
    // "a | b".
    if (!joined.empty()) joined += " | ";
    joined.append(text, start, trimmed - start);
    start = end + 1;
  }
  return joined;
}

DumpReporter::DumpReporter(std::FILE* reports, std::function<void()> beforeEachPrint)
    : out(reports), beforePrint(std::move(beforeEachPrint)) {}

void DumpReporter::Attach(IMusicControl* music) {
  music->SetCallback(&DumpReporter::Receive);
  music->SetUserData(this);
}

void KSOUND_CALLBACK DumpReporter::Receive(int32_t kind, const void* data, void* self) {
  DumpReporter* reporter = static_cast<DumpReporter*>(self);
  if (reporter == nullptr || data == nullptr) return;
  if (kind == kMusicReportState) {
    reporter->state = StateReportText(data);
  } else if (kind == kMusicReportZone) {
    const ZoneReport* zone = static_cast<const ZoneReport*>(data);
    char head[96];
    // Poll empties zones first, so the numbers restart at 1 on every poll.
    std::snprintf(head, sizeof head,
                  "zone %zu (area %d at %d,%d radius %d): ", reporter->zones.size() + 1,
                  static_cast<int>(zone->areaId), static_cast<int>(zone->x),
                  static_cast<int>(zone->y), static_cast<int>(zone->radius));
    reporter->zones.push_back(head + OneLine(ZoneReportText(*zone)));
  }
}

void DumpReporter::Print(double seconds, const std::string& text) {
  std::fprintf(out, "[%7.2f s] %s\n", seconds, text.c_str());
}

void DumpReporter::Poll(IMusicControl* music, double seconds) {
  state.clear();
  zones.clear();
  music->Dump(0);
  music->Dump(1);
  const std::string key = StateKey(state);
  // Without printedOnce, a first report that is empty would equal the empty initial copies and
  // count as unchanged.
  const bool stateChanged = !printedOnce || key != printedStateKey;
  const bool zonesChanged = !printedOnce || zones != printedZones;
  if (!stateChanged && !zonesChanged) return;
  if (beforePrint) beforePrint();
  if (stateChanged) Print(seconds, OneLine(state));
  // When the last zone goes away this prints nothing, but the empty list is still remembered
  // below, so the same zones print again if they return.
  if (zonesChanged)
    for (const std::string& zone : zones) Print(seconds, "  " + zone);
  std::fflush(out);
  printedOnce = true;
  printedStateKey = key;
  printedZones = zones;
}

}  // namespace ksound_play
