#include "dump_reporter.h"

#include <utility>

#include "core/utf16.h"

namespace ksound_play {
namespace {

// Reports live in the controller's fixed buffers: never read past them, even
// if a terminator were missing.
std::string FromReportBuffer(const char16_t* text, size_t units) {
  std::u16string copy;
  for (size_t i = 0; i < units && text[i] != 0; ++i) copy += text[i];
  return ksound::Utf16ToUtf8(copy.c_str());
}

constexpr size_t kStateReportUnits = 128;
constexpr size_t kZoneReportUnits = sizeof(ZoneReport::text) / sizeof(ZoneReport::text[0]);

}  // namespace

std::string StateReportText(const void* data) {
  return FromReportBuffer(static_cast<const char16_t*>(data), kStateReportUnits);
}

std::string ZoneReportText(const ZoneReport& zone) {
  return FromReportBuffer(zone.text, kZoneReportUnits);
}

std::string StateKey(const std::string& stateReport) {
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
    if (!joined.empty()) joined += " | ";
    joined.append(text, start, trimmed - start);
    start = end + 1;
  }
  return joined;
}

DumpReporter::DumpReporter(std::FILE* out, std::function<void()> beforePrint)
    : out_(out), beforePrint_(std::move(beforePrint)) {}

void DumpReporter::Attach(IMusicControl* music) {
  music->SetCallback(&DumpReporter::Receive);
  music->SetUserData(this);
}

void KSOUND_CALLBACK DumpReporter::Receive(int32_t kind, const void* data, void* self) {
  DumpReporter* reporter = static_cast<DumpReporter*>(self);
  if (reporter == nullptr || data == nullptr) return;
  if (kind == kMusicReportState) {
    reporter->state_ = StateReportText(data);
  } else if (kind == kMusicReportZone) {
    const ZoneReport* zone = static_cast<const ZoneReport*>(data);
    char head[96];
    std::snprintf(head, sizeof head,
                  "zone %zu (area %d at %d,%d radius %d): ", reporter->zones_.size() + 1,
                  static_cast<int>(zone->areaId), static_cast<int>(zone->x),
                  static_cast<int>(zone->y), static_cast<int>(zone->radius));
    reporter->zones_.push_back(head + OneLine(ZoneReportText(*zone)));
  }
}

void DumpReporter::Print(double seconds, const std::string& text) {
  std::fprintf(out_, "[%7.2f s] %s\n", seconds, text.c_str());
}

void DumpReporter::Poll(IMusicControl* music, double seconds) {
  state_.clear();
  zones_.clear();
  music->Dump(0);
  music->Dump(1);
  const std::string key = StateKey(state_);
  const bool stateChanged = !printedOnce_ || key != printedStateKey_;
  const bool zonesChanged = !printedOnce_ || zones_ != printedZones_;
  if (!stateChanged && !zonesChanged) return;
  if (beforePrint_) beforePrint_();
  if (stateChanged) Print(seconds, OneLine(state_));
  if (zonesChanged)
    for (const std::string& zone : zones_) Print(seconds, "  " + zone);
  std::fflush(out_);
  printedOnce_ = true;
  printedStateKey_ = key;
  printedZones_ = zones_;
}

}  // namespace ksound_play
