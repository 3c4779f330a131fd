#include "plot_fills.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace ksound_play {
namespace {

constexpr const char* kColours[] = {"#4e79a7", "#e15759", "#76b7b2", "#b07aa1",
                                    "#edc948", "#9c755f", "#f28e2b", "#59a14f"};
constexpr int kColourCount = 8;

// The marks laid over a colour, zone by zone of eight.
struct Pattern {
  const char* name;  // for the legend
  double angle;      // of the lines, in degrees
  bool crossed;      // a second set of lines across the first
  bool dotted;       // dots instead of lines
};
constexpr Pattern kPatterns[] = {
    {"hatched \xE2\x95\xB1", -45, false, false}, {"hatched \xE2\x95\xB2", 45, false, false},
    {"striped across", 0, false, false},         {"striped down", 90, false, false},
    {"cross-hatched", 45, true, false},          {"dotted", 0, false, true},
};
constexpr int kPatternCount = sizeof kPatterns / sizeof kPatterns[0];

int Index(int zone) { return std::max(zone, 0); }
// 0: plain colour; otherwise the pattern's place in kPatterns, plus one.
int PatternOf(int zone) {
  return Index(zone) < kColourCount ? 0 : 1 + (Index(zone) / kColourCount - 1) % kPatternCount;
}

// The colour amount of the way from white to colour ("#rrggbb").
std::string Lighter(const char* colour, double amount) {
  const long rgb = std::strtol(colour + 1, nullptr, 16);
  char text[8];
  auto mix = [amount](long channel) {
    return static_cast<int>(255 - (255 - static_cast<double>(channel)) * amount);
  };
  std::snprintf(text, sizeof text, "#%02x%02x%02x", mix((rgb >> 16) & 255), mix((rgb >> 8) & 255),
                mix(rgb & 255));
  return text;
}

// The two shades of a track band of a zone: three tenths and a half of the
// way to its colour.
std::string Shade(int zone, bool second) { return Lighter(ZoneColour(zone), second ? 0.5 : 0.3); }

std::string PatternId(int zone, const char* use) {
  return "zone-" + std::to_string(Index(zone) + 1) + "-" + use;
}

void DrawPattern(SvgWriter& svg, const std::string& id, const std::string& ground,
                 const Pattern& pattern) {
  svg.Open("pattern", {{"id", id},
                       {"patternUnits", "userSpaceOnUse"},
                       {"width", "6"},
                       {"height", "6"},
                       {"patternTransform", "rotate(" + SvgNumber(pattern.angle) + ")"}});
  svg.Element("rect", {{"width", "6"}, {"height", "6"}, {"fill", ground}});
  if (pattern.dotted) {
    svg.Element("circle", {{"cx", "3"}, {"cy", "3"}, {"r", "1.3"}, {"fill", "#ffffff"}});
  } else {
    svg.Element("line", {{"x1", "0"},
                         {"y1", "3"},
                         {"x2", "6"},
                         {"y2", "3"},
                         {"stroke", "#ffffff"},
                         {"stroke-width", "1.6"}});
    if (pattern.crossed)
      svg.Element("line", {{"x1", "3"},
                           {"y1", "0"},
                           {"x2", "3"},
                           {"y2", "6"},
                           {"stroke", "#ffffff"},
                           {"stroke-width", "1.6"}});
  }
  svg.Close();
}

}  // namespace

const char* ZoneColour(int zone) { return kColours[Index(zone) % kColourCount]; }

std::string ZoneFill(int zone) {
  return PatternOf(zone) == 0 ? ZoneColour(zone) : "url(#" + PatternId(zone, "fill") + ")";
}

std::string TrackTint(int zone, bool second) {
  if (PatternOf(zone) == 0) return Shade(zone, second);
  return "url(#" + PatternId(zone, second ? "tint-b" : "tint-a") + ")";
}

const char* ZoneOutlineDashes(int zone) { return PatternOf(zone) == 0 ? "" : "5 3"; }

std::string ZoneFillNote(int zone) {
  const int pattern = PatternOf(zone);
  if (pattern == 0) return "";
  std::string note = std::string(kPatterns[pattern - 1].name) + " over the colour of zone " +
                     std::to_string(Index(zone) % kColourCount + 1);
  // Past every colour and pattern, the fill comes round again: the zone's
  // number is what tells it apart then.
  const int round = kColourCount * (1 + kPatternCount);
  if (Index(zone) >= round)
    note +=
        ", as zone " +
        std::to_string((Index(zone) - kColourCount) % (round - kColourCount) + kColourCount + 1) +
        " (told apart by its number)";
  return note;
}

void DrawZoneFills(SvgWriter& svg, size_t zoneCount) {
  if (zoneCount <= static_cast<size_t>(kColourCount)) return;
  svg.Open("defs", {});
  for (int zone = kColourCount; zone < static_cast<int>(zoneCount); ++zone) {
    const Pattern& pattern = kPatterns[PatternOf(zone) - 1];
    DrawPattern(svg, PatternId(zone, "fill"), ZoneColour(zone), pattern);
    DrawPattern(svg, PatternId(zone, "tint-a"), Shade(zone, false), pattern);
    DrawPattern(svg, PatternId(zone, "tint-b"), Shade(zone, true), pattern);
  }
  svg.Close();
}

}  // namespace ksound_play
