/*
 * Lays out the whole SVG page and supplies the names, colours and label text used in drawing it.
 * DrawPlot works downwards: the maps with the legend beside them, then the timeline, then the
 * labels that found no room, each part starting from the bottom the earlier ones returned. The
 * list of unplaced labels is handed to the maps and the timeline and is drawn last. The page
 * height must be known when the writer is made, so the same drawing runs twice.
 */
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

}  // namespace

// The names must match the controller's reports letter for letter, "Stoping" included; a spelling
// that differs falls through to the pale grey.
const char* StateColour(const std::string& state) {
  if (state == "Stop") return "#d4d4d4";
  if (state == "Starting") return "#b8e0a8";
  if (state == "Playing") return "#5fb760";
  if (state == "Stoping") return "#fdc086";
  return "#f0f0f0";
}

// A state not listed here is shown as it was reported.
std::string StateMeaning(const std::string& state) {
  if (state == "Starting") return "Starting: fading in";
  if (state == "Playing") return "Playing";
  if (state == "Stoping") return "Stoping: fading out";
  if (state == "Stop") return "Stop: no zone playing";
  return state;
}

// Takes an index from 0, so index 0 is "zone 1". An index of -1 would read "zone 0", so callers
// must deal with it first.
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

// The point is the baseline of the first line. Each tspan repeats x, without which a new line
// would start where the last one ended.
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

// Rounds to hundredths first, so 1.23456 becomes 1.23.
std::string SecondsText(double seconds) { return SvgNumber(std::round(seconds * 100) / 100); }

std::string DrawPlot(const PlotRecord& record, const HeardLevels& heard) {
  const std::vector<int> heaviest = HeaviestZones(record);
  // Drawn twice: once to learn the height, once for real.
  auto draw = [&](double height, double& bottom) {
    SvgWriter svg(kWidth, height, "ksound-play: " + record.title);
    DrawZoneFills(svg, record.zones.size());
    UnplacedLabels unplaced;
    char subtitle[160];
    // The temporary string behind c_str() lives until the end of this whole call, so it must stay
    // inside the argument list.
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
    const double mapsBottom =
        DrawMaps(svg, record, heaviest, kMargin, 60, legendLeft - 24, unplaced);
    // 60 is the top given to DrawMaps, so a bottom beyond it means that there are maps to stand
    // beside.
    const double legendBottom =
        DrawLegend(svg, record, heaviest, mapsBottom > 60 ? legendLeft : kTimelineLeft,
                   mapsBottom > 60 ? 78 : 62);
    TimeAxis axis;
    axis.left = kTimelineLeft;
    axis.right = kWidth - kMargin - 10;
    // At least one frame long, so that a run without frames still has an axis with a length above
    // zero.
    axis.seconds = std::max(record.Seconds(), 1.0 / 60);
    bottom = DrawTimeline(svg, record, heaviest, heard, axis,
                          std::max(mapsBottom, legendBottom) + 24, unplaced);
    // Nothing that found no room is dropped: it is listed under the rest.
    bottom = DrawUnplacedLabels(svg, unplaced, kMargin, bottom, kWidth - kMargin);
    return svg.Finish();
  };
  double bottom = 0;
  // The height of 1000 only serves the first pass, whose text is thrown away. The layout must not
  // depend on the height, or the bottom found here would not fit the second pass. A bottom of
  // 812.4 gives a page 833 high.
  draw(1000, bottom);
  return draw(std::ceil(bottom + kMargin), bottom);
}

}  // namespace ksound_play
