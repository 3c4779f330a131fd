#include "controller_reports.h"

#include "core/utf16.h"

namespace ksound_tools {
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

}  // namespace ksound_tools
