// The map of each area: its zones as the controller reports them, the
// listener's walk with time marks, and where the heaviest zone holding the
// listener changes.
#include <algorithm>
#include <cmath>
#include <set>

#include "plot_map_parts.h"

namespace ksound_play {
namespace {

constexpr double kPanelWidth = 560;
constexpr double kPanelHeight = 300;
constexpr double kAxisRoom = 46;   // left of a panel, for the y labels
constexpr double kTitleRoom = 22;  // above a panel
constexpr double kBelowRoom = 36;  // under a panel, for the x labels
constexpr double kPanelGap = 30;
// The least width and height a map covers before its margin is added.
constexpr double kSmallestSpan = 100;  // game units

// The smallest rectangle around the points added. The first point sets all four sides; starting
// from 0 instead would pull the origin into every map.
struct WorldBounds {
  double minX = 0, maxX = 0, minY = 0, maxY = 0;
  bool empty = true;

  void Add(double x, double y) {
    if (empty) {
      minX = maxX = x;
      minY = maxY = y;
      empty = false;
      return;
    }
    minX = std::min(minX, x);
    maxX = std::max(maxX, x);
    minY = std::min(minY, y);
    maxY = std::max(maxY, y);
  }
};

// The bounds of what the panel of area shows, with a margin, widened to the
// panel's shape so that x and y share one scale (an ellipse stays one).
MapView ViewOfArea(const PlotRecord& record, int32_t area, const Box& panel) {
  WorldBounds bounds;
  for (const ReportedZone& zone : record.zones) {
    // A zone of radius 0 has no ellipse, so it adds nothing to the bounds.
    if (zone.area != area || zone.radius == 0) continue;
    // The size counts without its sign. A radius of 200 at (0, 0) reaches from -100 to 100 along x
    // and from -200 to 200 along y.
    const double r = std::fabs(static_cast<double>(zone.radius));
    bounds.Add(zone.x - r / 2, zone.y - r);
    bounds.Add(zone.x + r / 2, zone.y + r);
  }
  for (const ListenerFrame& place : record.listener)
    if (place.area == area) bounds.Add(place.x, place.y);
  if (bounds.empty) bounds.Add(0, 0);
  // A listener standing still in an area-wide zone still gets a map of some
  // size around it.
  double width = std::max(bounds.maxX - bounds.minX, kSmallestSpan);
  double height = std::max(bounds.maxY - bounds.minY, kSmallestSpan);
  const double span = std::max(width, height);
  // Room for labels around everything, also on the thin side of a walk
  // along a line.
  const double margin = span * 0.12;
  width += 2 * margin;
  height += 2 * margin;
  const double panelWidth = panel.right - panel.left;
  const double panelHeight = panel.bottom - panel.top;
  // The smaller scale lets both directions fit. A single point gives 100 + 2 * 12 = 124 units each
  // way; in a panel of 560 by 300 the scale is min(4.52, 2.42) = 2.42, so the map shows 124 units
  // in height and about 231 in width.
  const double scale = std::min(panelWidth / width, panelHeight / height);
  MapView view;
  view.panel = panel;
  view.scale = scale;
  const double centreX = (bounds.minX + bounds.maxX) / 2;
  const double centreY = (bounds.minY + bounds.maxY) / 2;
  // The spare room is shared evenly by both sides. maxY is the upper edge, since y grows upward in
  // the world and downward in the picture.
  view.minX = centreX - panelWidth / scale / 2;
  view.maxY = centreY + panelHeight / scale / 2;
  return view;
}

// The areas in ascending order, each once, which also sets the order of the panels. A listener
// frame with area 0 adds none, while a zone's area is taken as it is.
std::vector<int32_t> AreasShown(const PlotRecord& record) {
  std::set<int32_t> areas;
  for (const ReportedZone& zone : record.zones) areas.insert(zone.area);
  for (const ListenerFrame& place : record.listener)
    if (place.area != 0) areas.insert(place.area);
  return std::vector<int32_t>(areas.begin(), areas.end());
}

// The multiples of step from low to high.
std::vector<double> GridLines(double low, double high, double step) {
  // Each line is a whole number times step rather than a running sum, so no rounding error builds
  // up. From -60 to 70 with step 50, k starts at ceil(-1.2) = -1 and gives -50, 0 and 50. step
  // must be above 0.
  std::vector<double> lines;
  for (auto k = static_cast<long long>(std::ceil(low / step));
       static_cast<double>(k) * step <= high; ++k)
    lines.push_back(static_cast<double>(k) * step);
  return lines;
}

void DrawMapAxes(SvgWriter& svg, const MapView& view) {
  const Box& p = view.panel;
  // Keeps the lines at least 70 pixels apart, room for their numbers: at a scale of 2.42 that is
  // 28.9 units, which NiceStep rounds up to 50.
  const double step = NiceStep(70 / view.scale);
  svg.Open(
      "g",
      {{"class", "map-axes"}, {"font-size", SvgNumber(kAxisSize)}, {"fill", kMutedTextColour}});
  const double worldRight = view.minX + (p.right - p.left) / view.scale;
  for (const double x : GridLines(view.minX, worldRight, step)) {
    const double sx = view.X(x);
    svg.Element("line", {{"x1", SvgNumber(sx)},
                         {"y1", SvgNumber(p.top)},
                         {"x2", SvgNumber(sx)},
                         {"y2", SvgNumber(p.bottom)},
                         {"stroke", kGridColour}});
    svg.TextElement(
        "text", {{"x", SvgNumber(sx)}, {"y", SvgNumber(p.bottom + 13)}, {"text-anchor", "middle"}},
        SvgNumber(std::fabs(x) < step / 1000 ? 0 : x));
  }
  const double worldBottom = view.maxY - (p.bottom - p.top) / view.scale;
  for (const double y : GridLines(worldBottom, view.maxY, step)) {
    const double sy = view.Y(y);
    svg.Element("line", {{"x1", SvgNumber(p.left)},
                         {"y1", SvgNumber(sy)},
                         {"x2", SvgNumber(p.right)},
                         {"y2", SvgNumber(sy)},
                         {"stroke", kGridColour}});
    svg.TextElement(
        "text", {{"x", SvgNumber(p.left - 5)}, {"y", SvgNumber(sy + 3.5)}, {"text-anchor", "end"}},
        SvgNumber(std::fabs(y) < step / 1000 ? 0 : y));
  }
  svg.TextElement("text",
                  {{"x", SvgNumber((p.left + p.right) / 2)},
                   {"y", SvgNumber(p.bottom + 28)},
                   {"text-anchor", "middle"}},
                  "x (game units)");
  svg.TextElement("text",
                  {{"transform", "translate(" + SvgNumber(p.left - 36) + " " +
                                     SvgNumber((p.top + p.bottom) / 2) + ") rotate(-90)"},
                   {"text-anchor", "middle"}},
                  "y (game units)");
  svg.Close();
}

SvgAttributes PanelRect(const Box& p) {
  return {{"x", SvgNumber(p.left)},
          {"y", SvgNumber(p.top)},
          {"width", SvgNumber(p.right - p.left)},
          {"height", SvgNumber(p.bottom - p.top)}};
}

// The panel's group, title, background and axes, and the clip path that
// keeps its zones and walk inside it.
void OpenAreaPanel(SvgWriter& svg, int32_t area, const MapView& view, const std::string& clip) {
  const Box& p = view.panel;
  // This group stays open for CloseAreaPanel to close. The data attributes hold the pixel position
  // of the world's origin and the scale, from which a pixel can be turned back into world units: x
  // = (pixel - origin) / scale, and for y the difference the other way round.
  svg.Open("g", {{"id", "map-area-" + std::to_string(area)},
                 {"class", "map"},
                 {"data-area", std::to_string(area)},
                 {"data-x-origin", SvgNumber(view.X(0))},
                 {"data-y-origin", SvgNumber(view.Y(0))},
                 {"data-pixels-per-unit", std::to_string(view.scale)}});
  svg.TextElement("text",
                  {{"x", SvgNumber(p.left)}, {"y", SvgNumber(p.top - 8)}, {"font-weight", "bold"}},
                  "area " + std::to_string(area));
  SvgAttributes background = PanelRect(p);
  background.push_back({"fill", "#fbfbfb"});
  svg.Element("rect", background);
  svg.Open("clipPath", {{"id", clip}});
  svg.Element("rect", PanelRect(p));
  svg.Close();
  // Drawn before the clipped group is opened, since the numbers and axis titles stand outside the
  // panel's rectangle.
  DrawMapAxes(svg, view);
}

// The frame comes after the panel's contents, so that no zone or walk covers it, and then the
// group from OpenAreaPanel is closed.
void CloseAreaPanel(SvgWriter& svg, const MapView& view) {
  SvgAttributes frame = PanelRect(view.panel);
  frame.insert(frame.end(), {{"fill", "none"}, {"stroke", kFrameColour}});
  svg.Element("rect", frame);
  svg.Close();
}

void DrawAreaPanel(SvgWriter& svg, const PlotRecord& record, const std::vector<int>& heaviest,
                   int32_t area, const MapView& view, UnplacedLabels& unplaced) {
  // The id carries the area because ids must be unique in the whole picture, where several panels
  // may stand.
  const std::string clip = "map-clip-" + std::to_string(area);
  OpenAreaPanel(svg, area, view, clip);
  MapLabels labels(view.panel, area, unplaced);
  svg.Open("g", {{"clip-path", "url(#" + clip + ")"}});
  DrawZones(svg, record, area, view, labels);
  DrawWalk(svg, record, area, view);
  // Ends the clipping here, so that marks, diamonds and labels at the panel's edge are not cut
  // off.
  svg.Close();
  // A sixteenth of the record, rounded up: 40 s gives 2.5 and so a mark every 5 s.
  const double step = NiceStep(record.Seconds() / 16);
  const std::vector<MarkGroup> marks = GatherTimeMarks(record, area, view, step);
  const std::vector<ZoneChange> changes =
      DrawZoneChanges(svg, record, heaviest, area, view, labels);
  DrawTimeMarks(svg, marks, labels);
  // Change labels and times are placed only after the diamonds and marks are drawn, so that they
  // keep clear of the boxes taken by then. Earlier calls get first choice of the free places, so
  // the times come last.
  PlaceChangeLabels(changes, labels);
  for (const MarkGroup& mark : marks) {
    const std::string times = TimeRanges(mark.times, step);
    labels.Place({times}, AroundPoint(mark.x, mark.y, 7), "the listener's time marks " + times);
  }
  // Labels last, over the zones and the walk.
  labels.Draw(svg);
  CloseAreaPanel(svg, view);
}

}  // namespace

// The placer's bounds lie 2 pixels inside the panel, which keeps text off the frame. unplaced is
// held by reference and must outlive this object.
MapLabels::MapLabels(const Box& panel, int32_t area, UnplacedLabels& list)
    : placer(Box{panel.left + 2, panel.top + 2, panel.right - 2, panel.bottom - 2}),
      where("area " + std::to_string(area)),
      unplaced(list) {}

bool MapLabels::TryPlace(const std::vector<std::string>& lines,
                         const std::vector<PlacedLabel>& candidates) {
  // A label that fits is only remembered here, with the place found; Draw writes it later.
  PlacedLabel at;
  if (!placer.Place(lines, kLabelSize, candidates, at)) return false;
  placed.push_back({lines, at});
  return true;
}

bool MapLabels::Place(const std::vector<std::string>& lines,
                      const std::vector<PlacedLabel>& candidates, const std::string& listedAs,
                      const std::vector<std::string>& shorter) {
  // The full lines are tried at every candidate before the shorter form is tried at any, so a far
  // place with the full text wins over a near one with less.
  if (TryPlace(lines, candidates) || (!shorter.empty() && TryPlace(shorter, candidates)))
    return true;
  // Without listedAs the lines are joined: "a" and "b" in area 1 are listed as "area 1: a; b".
  std::string text = listedAs;
  if (text.empty())
    for (const std::string& line : lines) text += (text.empty() ? "" : "; ") + line;
  unplaced.push_back(where + ": " + text);
  return false;
}

void MapLabels::Draw(SvgWriter& svg) const {
  for (const auto& label : placed)
    DrawLabel(svg, label.first, label.second.x, label.second.y, label.second.anchor, kLabelSize,
              "map-label");
}

// One value for each listener frame, in the same order, so that an index serves both lists.
std::vector<int> HeaviestZones(const PlotRecord& record) {
  std::vector<int> zones;
  for (const ListenerFrame& place : record.listener)
    zones.push_back(HeaviestZoneAt(record.zones, place));
  return zones;
}

double DrawMaps(SvgWriter& svg, const PlotRecord& record, const std::vector<int>& heaviest,
                double left, double top, double right, UnplacedLabels& unplaced) {
  const std::vector<int32_t> areas = AreasShown(record);
  if (areas.empty()) return top;
  // Counts the panels that fit when shrunk to 60% of their full width, 336 pixels, with 46 for the
  // axis and 30 between them. A width of 1000 gives 1030 / 412 = 2.5, so two; a narrower picture
  // still gets one.
  const size_t perRow =
      std::max<size_t>(1, static_cast<size_t>((right - left + kPanelGap) /
                                              (kAxisRoom + kPanelWidth * 0.6 + kPanelGap)));
  const size_t columns = std::min(perRow, areas.size());
  // Shares out what the axes and gaps leave, up to the full width: two columns in 1000 get (1000 -
  // 152 + 30) / 2 = 439 each, and 2 * (46 + 439) + 30 fills the 1000 again. A single area is held
  // to 560.
  const double width =
      std::min(kPanelWidth,
               (right - left - static_cast<double>(columns) * (kAxisRoom + kPanelGap) + kPanelGap) /
                   static_cast<double>(columns));
  double bottom = top;
  for (size_t i = 0; i < areas.size(); ++i) {
    const size_t row = i / columns, column = i % columns;
    const double x =
        left + kAxisRoom + static_cast<double>(column) * (kAxisRoom + width + kPanelGap);
    // Rows are 22 + 300 + 36 = 358 pixels apart: title, panel and x labels.
    const double y =
        top + kTitleRoom + static_cast<double>(row) * (kTitleRoom + kPanelHeight + kBelowRoom);
    const Box panel{x, y, x + width, y + kPanelHeight};
    DrawAreaPanel(svg, record, heaviest, areas[i], ViewOfArea(record, areas[i], panel), unplaced);
    bottom = std::max(bottom, panel.bottom + kBelowRoom);
  }
  return bottom;
}

}  // namespace ksound_play
