#include "plot_picture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

#include "plot_drawing.h"

namespace ksound_play {
namespace {

constexpr double kWidth = 1240;
constexpr double kMargin = 20;
constexpr double kTimelineLeft = 130;
constexpr double kLegendWidth = 460;
constexpr double kLegendRow = 17;

struct LegendEntry {
  enum Kind { kSwatch, kLine, kDashedLine, kMarker, kDiamond, kTriangle, kSpan } kind;
  std::string colour;
  std::string text;
};

void DrawLegendSymbol(SvgWriter& svg, const LegendEntry& entry, double x, double y) {
  const double middle = y - 4;
  switch (entry.kind) {
    case LegendEntry::kSwatch:
    case LegendEntry::kSpan:
      svg.Element("rect", {{"x", SvgNumber(x)},
                           {"y", SvgNumber(middle - 6)},
                           {"width", "22"},
                           {"height", "12"},
                           {"fill", entry.colour},
                           {"fill-opacity", entry.kind == LegendEntry::kSpan ? "0.3" : "1"},
                           {"stroke", kFrameColour},
                           {"stroke-width", "0.5"}});
      break;
    case LegendEntry::kLine:
    case LegendEntry::kDashedLine: {
      SvgAttributes line = {{"x1", SvgNumber(x)},      {"y1", SvgNumber(middle)},
                            {"x2", SvgNumber(x + 22)}, {"y2", SvgNumber(middle)},
                            {"stroke", entry.colour},  {"stroke-width", "2"}};
      if (entry.kind == LegendEntry::kDashedLine) line.push_back({"stroke-dasharray", "6 3"});
      svg.Element("line", line);
      break;
    }
    case LegendEntry::kMarker:
      svg.Element("line", {{"x1", SvgNumber(x)},
                           {"y1", SvgNumber(middle)},
                           {"x2", SvgNumber(x + 22)},
                           {"y2", SvgNumber(middle)},
                           {"stroke", kPathColour},
                           {"stroke-width", "2"}});
      svg.Element("circle", {{"cx", SvgNumber(x + 11)},
                             {"cy", SvgNumber(middle)},
                             {"r", "3.5"},
                             {"fill", "#ffffff"},
                             {"stroke", kPathColour},
                             {"stroke-width", "1.5"}});
      break;
    case LegendEntry::kDiamond:
      svg.Element("path", {{"d", "M" + SvgNumber(x + 11) + "," + SvgNumber(middle - 6) +
                                     " l6,6 l-6,6 l-6,-6 z"},
                           {"fill", entry.colour}});
      break;
    case LegendEntry::kTriangle:
      svg.Element("path",
                  {{"d", "M" + SvgNumber(x + 6) + "," + SvgNumber(middle - 5) + " h10 l-5,8 z"},
                   {"fill", entry.colour}});
      break;
  }
}

// Two columns of entries from (left, top); returns the bottom.
double DrawLegend(SvgWriter& svg, const PlotRecord& record, const std::vector<int>& heaviest,
                  double left, double top) {
  std::vector<LegendEntry> entries;
  const bool controller = record.controllerReported;
  if (controller)
    for (const char* state : {"Stop", "Starting", "Playing", "Stoping"})
      entries.push_back({LegendEntry::kSwatch, StateColour(state), StateMeaning(state)});
  for (size_t i = 0; i < record.zones.size() && i < 8; ++i)
    entries.push_back({LegendEntry::kSwatch, ZoneColour(static_cast<int>(i)),
                       ZoneName(static_cast<int>(i)) + ": " + PlaylistText(record.zones[i])});
  if (controller) {
    entries.push_back({LegendEntry::kSwatch, "#dce5ee", "track, in its zone's tint"});
    entries.push_back({LegendEntry::kLine, kFadeColour, "fade volume (controller's report)"});
  }
  entries.push_back({LegendEntry::kDashedLine, kMasterColour,
                     controller ? "master volume as the game sets it" : "music volume as set"});
  entries.push_back({LegendEntry::kLine, kLeftColour, "level heard, left (RMS per 1/60 s)"});
  entries.push_back({LegendEntry::kLine, kRightColour, "level heard, right"});
  if (!record.listener.empty() && controller) {
    entries.push_back({LegendEntry::kMarker, kPathColour, "listener's walk, time marks"});
    if (std::adjacent_find(heaviest.begin(), heaviest.end(), std::not_equal_to<int>()) !=
        heaviest.end())
      entries.push_back({LegendEntry::kDiamond, kChangeColour, "the heaviest zone changes"});
  }
  if (!record.effects.empty())
    entries.push_back({LegendEntry::kTriangle, kEffectColour, "effect started"});
  const bool minimised = !record.minimised.empty();
  if (minimised) entries.push_back({LegendEntry::kSpan, kMinimisedColour, "window minimised"});

  const size_t rows = (entries.size() + 1) / 2;
  const double height = 24 + kLegendRow * static_cast<double>(rows) + 6;
  svg.Open("g", {{"id", "legend"}, {"font-size", SvgNumber(kLabelSize)}, {"fill", kTextColour}});
  svg.Element("rect", {{"x", SvgNumber(left)},
                       {"y", SvgNumber(top)},
                       {"width", SvgNumber(kLegendWidth)},
                       {"height", SvgNumber(height)},
                       {"fill", "#ffffff"},
                       {"stroke", kFrameColour},
                       {"stroke-width", "0.8"},
                       {"rx", "3"}});
  svg.TextElement(
      "text", {{"x", SvgNumber(left + 10)}, {"y", SvgNumber(top + 17)}, {"font-weight", "bold"}},
      "legend");
  for (size_t i = 0; i < entries.size(); ++i) {
    const double x = left + 10 + (i < rows ? 0 : kLegendWidth / 2);
    const double y = top + 24 + kLegendRow * static_cast<double>(i % rows) + 12;
    DrawLegendSymbol(svg, entries[i], x, y);
    svg.TextElement("text", {{"x", SvgNumber(x + 28)}, {"y", SvgNumber(y)}}, entries[i].text);
  }
  const bool noted = controller && minimised;
  if (noted) {
    const char* note =
        "After a restore the controller ramps the master volume back by itself; the level shows "
        "it.";
    svg.TextElement("text",
                    {{"x", SvgNumber(left)},
                     {"y", SvgNumber(top + height + 14)},
                     {"font-size", SvgNumber(kAxisSize)},
                     {"fill", kMutedTextColour}},
                    note);
  }
  svg.Close();
  return top + height + (noted ? 20 : 0);
}

}  // namespace

const char* StateColour(const std::string& state) {
  if (state == "Stop") return "#d4d4d4";
  if (state == "Starting") return "#b8e0a8";
  if (state == "Playing") return "#5fb760";
  if (state == "Stoping") return "#fdc086";
  return "#f0f0f0";
}

std::string StateMeaning(const std::string& state) {
  if (state == "Starting") return "Starting: fading in";
  if (state == "Playing") return "Playing";
  if (state == "Stoping") return "Stoping: fading out";
  if (state == "Stop") return "Stop: no zone playing";
  return state;
}

const char* ZoneColour(int zone) {
  static const char* const kColours[] = {"#4e79a7", "#e15759", "#76b7b2", "#b07aa1",
                                         "#edc948", "#9c755f", "#f28e2b", "#59a14f"};
  return kColours[static_cast<size_t>(std::max(zone, 0)) % 8];
}

std::string ZoneName(int zone) { return "zone " + std::to_string(zone + 1); }

std::string PlaylistText(const ReportedZone& zone) {
  if (zone.playlist.empty()) return "no tracks";
  std::string text;
  for (const std::string& path : zone.playlist) text += (text.empty() ? "" : ", ") + path;
  return text;
}

const char* AnchorName(Anchor anchor) {
  return anchor == Anchor::kStart ? "start" : anchor == Anchor::kMiddle ? "middle" : "end";
}

void DrawLabel(SvgWriter& svg, const std::vector<std::string>& lines, double x, double y,
               Anchor anchor, double size, const std::string& cssClass, const char* colour) {
  // A white outline under the letters keeps them readable over lines.
  svg.Open("text", {{"class", cssClass},
                    {"x", SvgNumber(x)},
                    {"y", SvgNumber(y)},
                    {"text-anchor", AnchorName(anchor)},
                    {"font-size", SvgNumber(size)},
                    {"fill", colour},
                    {"stroke", "#ffffff"},
                    {"stroke-width", "3"},
                    {"stroke-linejoin", "round"},
                    {"paint-order", "stroke"}});
  for (size_t i = 0; i < lines.size(); ++i)
    svg.TextElement("tspan", {{"x", SvgNumber(x)}, {"dy", i == 0 ? "0" : SvgNumber(1.25 * size)}},
                    lines[i]);
  svg.Close();
}

std::string SecondsText(double seconds) { return SvgNumber(std::round(seconds * 100) / 100); }

std::string DrawPlot(const PlotRecord& record, const HeardLevels& heard) {
  const std::vector<int> heaviest = HeaviestZones(record);
  // Drawn twice: once to learn the height, once for real.
  auto draw = [&](double height, double& bottom) {
    SvgWriter svg(kWidth, height, "ksound-play: " + record.title);
    char subtitle[160];
    std::snprintf(
        subtitle, sizeof subtitle, "%.2f s rendered at 60 frames per second%s", record.Seconds(),
        heard.sampleRate != 0 ? (", mix at " + std::to_string(heard.sampleRate) + " Hz").c_str()
                              : "");
    svg.TextElement(
        "text",
        {{"x", SvgNumber(kMargin)},
         {"y", "28"},
         {"font-size", "17"},
         {"font-weight", "bold"},
         {"fill", kTextColour}},
        (record.controllerReported ? "ksound-play --scene " : "ksound-play ") + record.title);
    svg.TextElement("text",
                    {{"x", SvgNumber(kMargin)},
                     {"y", "46"},
                     {"font-size", SvgNumber(kLabelSize)},
                     {"fill", kMutedTextColour}},
                    subtitle);
    // The legend stands right of the maps, or alone on the left without one.
    const double legendLeft = kWidth - kMargin - kLegendWidth;
    const double mapsBottom = DrawMaps(svg, record, heaviest, kMargin, 60, legendLeft - 24);
    const double legendBottom =
        DrawLegend(svg, record, heaviest, mapsBottom > 60 ? legendLeft : kTimelineLeft,
                   mapsBottom > 60 ? 78 : 62);
    TimeAxis axis;
    axis.left = kTimelineLeft;
    axis.right = kWidth - kMargin - 10;
    axis.seconds = std::max(record.Seconds(), 1.0 / 60);
    bottom =
        DrawTimeline(svg, record, heaviest, heard, axis, std::max(mapsBottom, legendBottom) + 24);
    return svg.Finish();
  };
  double bottom = 0;
  draw(1000, bottom);
  return draw(std::ceil(bottom + kMargin), bottom);
}

}  // namespace ksound_play
