// The map of each area: its zones as the controller reports them, the
// listener's walk with time marks, and where the heaviest zone holding the
// listener changes.
#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "plot_drawing.h"

namespace ksound_play {
namespace {

// An upper limit: DrawMaps narrows the panels when the row has less room per column, and the scale
// of each map follows from the width it gets.
constexpr double kPanelWidth = 560;
constexpr double kPanelHeight = 300;
constexpr double kAxisRoom = 46;   // left of a panel, for the y labels
constexpr double kTitleRoom = 22;  // above a panel
constexpr double kBelowRoom = 36;  // under a panel, for the x labels
constexpr double kPanelGap = 30;
// Lower limit for both sides of a view. Without it an area seen from a single point would have no
// extent, and the scale would be far too large.
constexpr double kSmallestSpan = 100;  // game units

// World coordinates to the panel's pixels: x to the right, y upward.
struct MapView {
  // The view is fully set by ViewOfArea: minX is the game x at the panel's left edge, maxY the
  // game y at its top edge, and scale the pixels per game unit on both axes.
  Box panel;
  double minX = 0;
  double maxY = 0;
  double scale = 1;

  double X(double x) const { return panel.left + (x - minX) * scale; }
  // SVG's y grows downward, so the distance is taken from the top edge: with maxY 100, scale 2 and
  // the panel's top at 50, a y of 90 lands at 70.
  double Y(double y) const { return panel.top + (maxY - y) * scale; }
};

// A growing box around points in game units. The empty flag makes the first point set all four
// sides; starting from the zeros instead would pull the origin into every map.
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
    // An area-wide zone has no outline of its own, so it must not stretch the view.
    if (zone.area != area || zone.radius == 0) continue;
    // Converted to double before the sign is dropped, because the most negative int32_t has no
    // positive counterpart in its own type.
    const double r = std::fabs(static_cast<double>(zone.radius));
    // These are the ellipse's extents as DrawAreaPanel draws it: a radius of 200 reaches 100 units
    // to each side along x and 200 along y.
    bounds.Add(zone.x - r / 2, zone.y - r);
    bounds.Add(zone.x + r / 2, zone.y + r);
  }
  for (const ListenerFrame& place : record.listener)
    if (place.area == area) bounds.Add(place.x, place.y);
  // With only area-wide zones and no listener here, the view centres on the origin.
  if (bounds.empty) bounds.Add(0, 0);
  // A listener standing still in an area-wide zone still gets a map of some
  // size around it.
  double width = std::max(bounds.maxX - bounds.minX, kSmallestSpan);
  double height = std::max(bounds.maxY - bounds.minY, kSmallestSpan);
  const double span = std::max(width, height);
  // Room for labels around everything, also on the thin side of a walk
  // along a line.
  const double margin = span * 0.12;
  // The margin comes from the longer side for both directions. A flat walk 1000 units long has a
  // span of 1000 and a margin of 120, so the view becomes 1240 by 340 units and labels fit above
  // and below the line.
  width += 2 * margin;
  height += 2 * margin;
  const double panelWidth = panel.right - panel.left;
  const double panelHeight = panel.bottom - panel.top;
  // The tighter direction decides. For a view of 1240 by 340 units in a panel of 560 by 300 pixels
  // the candidates are about 0.45 and 0.88, so 0.45 is used and the spare height shows more of the
  // world.
  const double scale = std::min(panelWidth / width, panelHeight / height);
  MapView view;
  view.panel = panel;
  view.scale = scale;
  const double centreX = (bounds.minX + bounds.maxX) / 2;
  const double centreY = (bounds.minY + bounds.maxY) / 2;
  // The panel shows panelWidth / scale units across. Half of that on each side of the centre
  // spreads the spare room evenly instead of leaving it all at one edge.
  view.minX = centreX - panelWidth / scale / 2;
  view.maxY = centreY + panelHeight / scale / 2;
  return view;
}

// Collects the areas of zones and listener without duplicates, in rising order because std::set
// sorts them; that is also the order of the panels. Listener frames with area 0 add no panel,
// while zones count whatever their area.
std::vector<int32_t> AreasShown(const PlotRecord& record) {
  std::set<int32_t> areas;
  for (const ReportedZone& zone : record.zones) areas.insert(zone.area);
  for (const ListenerFrame& place : record.listener)
    if (place.area != 0) areas.insert(place.area);
  return std::vector<int32_t>(areas.begin(), areas.end());
}

// Draws the grid and its numbers. DrawAreaPanel calls it before the zones and the walk, so the
// grid lies under both.
void DrawMapAxes(SvgWriter& svg, const MapView& view) {
  const Box& p = view.panel;
  // Hands NiceStep the length of 70 pixels in game units, which keeps the numbers apart at any
  // zoom: at a scale of 0.35 that is 200 units.
  const double step = NiceStep(70 / view.scale);
  svg.Open(
      "g",
      {{"class", "map-axes"}, {"font-size", SvgNumber(kAxisSize)}, {"fill", kMutedTextColour}});
  const double worldLeft = view.minX;
  const double worldRight = view.minX + (p.right - p.left) / view.scale;
  // Starts at the first multiple of step inside the panel: with a left edge of -130 and a step of
  // 50, ceil(-2.6) is -2 and the first line stands at -100.
  for (double x = std::ceil(worldLeft / step) * step; x <= worldRight; x += step) {
    const double sx = view.X(x);
    svg.Element("line", {{"x1", SvgNumber(sx)},
                         {"y1", SvgNumber(p.top)},
                         {"x2", SvgNumber(sx)},
                         {"y2", SvgNumber(p.bottom)},
                         {"stroke", kGridColour}});
    // Repeated adding can leave a tiny remainder where zero is meant, so a value within a
    // thousandth of a step of zero is printed as 0.
    svg.TextElement(
        "text", {{"x", SvgNumber(sx)}, {"y", SvgNumber(p.bottom + 13)}, {"text-anchor", "middle"}},
        SvgNumber(std::fabs(x) < step / 1000 ? 0 : x));
  }
  const double worldTop = view.maxY;
  const double worldBottom = view.maxY - (p.bottom - p.top) / view.scale;
  // Runs upward from the lower edge, which has the smaller game y although its pixel y is larger.
  for (double y = std::ceil(worldBottom / step) * step; y <= worldTop; y += step) {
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
  // Position and turn are both in the transform, so the text turns about its own anchor and not
  // about the picture's origin.
  svg.TextElement("text",
                  {{"transform", "translate(" + SvgNumber(p.left - 36) + " " +
                                     SvgNumber((p.top + p.bottom) / 2) + ") rotate(-90)"},
                   {"text-anchor", "middle"}},
                  "y (game units)");
  svg.Close();
}

// Candidate places for a label around a point, the preferred ones first. SVG puts y at the text's
// baseline, so places below need extra room for the letters: for (100, 100) and a gap of 7 the
// first is (107, 93) and the second (107, 116).
std::vector<PlacedLabel> AroundPoint(double x, double y, double gap) {
  return {{x + gap, y - gap, Anchor::kStart, {}},
          {x + gap, y + gap + 9, Anchor::kStart, {}},
          {x - gap, y - gap, Anchor::kEnd, {}},
          {x - gap, y + gap + 9, Anchor::kEnd, {}},
          {x, y - gap - 2, Anchor::kMiddle, {}},
          {x, y + gap + 11, Anchor::kMiddle, {}},
          {x + gap, y - 2 * gap - 9, Anchor::kStart, {}},
          {x + gap, y + 2 * gap + 18, Anchor::kStart, {}}};
}

// "0–4 s, 11–15 s" for mark times standing at one place, step apart when
// consecutive.
std::string TimeRanges(const std::vector<double>& times, double step) {
  std::string text;
  size_t i = 0;
  // Each pass writes one range, from i to the last j that follows without a gap. Times 0, 2, 4 and
  // 10 with a step of 2 give a range from 0 to 4 and then 10 alone. The times must rise, as
  // DrawAreaPanel adds them; the tolerance is there because they are sums of steps.
  while (i < times.size()) {
    size_t j = i;
    while (j + 1 < times.size() && std::fabs(times[j + 1] - times[j] - step) < 1e-6) ++j;
    if (!text.empty()) text += ", ";
    text += SecondsText(times[i]);
    if (j > i) text += "\xE2\x80\x93" + SecondsText(times[j]);  // en dash
    i = j + 1;
  }
  return text + " s";
}

// Time marks that share one spot. The position is in pixels of the picture, taken from the first
// mark of the group.
struct MarkGroup {
  double x = 0;
  double y = 0;
  std::vector<double> times;
};

// Draws one panel in layers: background and grid, the clipped zones and walk, change markers, time
// marks, then all labels and the frame. Label places are chosen along the way, zones first, then
// changes, then time marks, so the earlier kinds get the first pick. heaviest is read by listener
// frame, as HeaviestZones builds it.
void DrawAreaPanel(SvgWriter& svg, const PlotRecord& record, const std::vector<int>& heaviest,
                   int32_t area, const MapView& view) {
  const Box& p = view.panel;
  // The data attributes allow a pixel to be turned back into game units: x is (pixel -
  // data-x-origin) / data-pixels-per-unit. The origin may lie outside the panel.
  svg.Open("g", {{"id", "map-area-" + std::to_string(area)},
                 {"class", "map"},
                 {"data-area", std::to_string(area)},
                 {"data-x-origin", SvgNumber(view.X(0))},
                 {"data-y-origin", SvgNumber(view.Y(0))},
                 {"data-pixels-per-unit", std::to_string(view.scale)}});
  svg.TextElement("text",
                  {{"x", SvgNumber(p.left)}, {"y", SvgNumber(p.top - 8)}, {"font-weight", "bold"}},
                  "area " + std::to_string(area));
  svg.Element("rect", {{"x", SvgNumber(p.left)},
                       {"y", SvgNumber(p.top)},
                       {"width", SvgNumber(p.right - p.left)},
                       {"height", SvgNumber(p.bottom - p.top)},
                       {"fill", "#fbfbfb"}});
  // All panels share one SVG document, where an id must be unique, so the area is part of the
  // name.
  const std::string clip = "map-clip-" + std::to_string(area);
  svg.Open("clipPath", {{"id", clip}});
  svg.Element("rect", {{"x", SvgNumber(p.left)},
                       {"y", SvgNumber(p.top)},
                       {"width", SvgNumber(p.right - p.left)},
                       {"height", SvgNumber(p.bottom - p.top)}});
  svg.Close();
  DrawMapAxes(svg, view);

  LabelPlacer placer(Box{p.left + 2, p.top + 2, p.right - 2, p.bottom - 2});
  std::vector<std::pair<std::vector<std::string>, PlacedLabel>> labels;
  // Only a label that found a place is kept. The zone or mark it belongs to is drawn either way.
  auto place = [&](const std::vector<std::string>& lines, const std::vector<PlacedLabel>& where) {
    PlacedLabel placed;
    if (placer.Place(lines, kLabelSize, where, placed)) labels.push_back({lines, placed});
  };

  // Zones: the area-wide ones tint the whole panel, the others are ellipses
  // reaching radius/2 along x and radius along y.
  svg.Open("g", {{"clip-path", "url(#" + clip + ")"}});
  // Counts the area-wide zones to stack their labels 15 pixels apart: the first has its baseline
  // 16 pixels below the panel's top, the second 31.
  int wideCount = 0;
  for (size_t i = 0; i < record.zones.size(); ++i) {
    const ReportedZone& zone = record.zones[i];
    if (zone.area != area) continue;
    // The index runs over the zones of all areas, not just this one. It is the same number
    // heaviest holds and the timeline uses, so names and colours agree across the picture.
    const int index = static_cast<int>(i);
    const std::string text = ZoneName(index) + " \xC2\xB7 weight " + std::to_string(zone.weight) +
                             " \xC2\xB7 " + PlaylistText(zone);
    SvgAttributes common = {{"class", "zone"},
                            {"data-zone", std::to_string(index + 1)},
                            {"data-area", std::to_string(zone.area)},
                            {"data-x", std::to_string(zone.x)},
                            {"data-y", std::to_string(zone.y)},
                            {"data-radius", std::to_string(zone.radius)},
                            {"data-weight", std::to_string(zone.weight)},
                            {"fill", ZoneColour(index)}};
    if (zone.radius == 0) {
      common.insert(common.end(), {{"x", SvgNumber(p.left)},
                                   {"y", SvgNumber(p.top)},
                                   {"width", SvgNumber(p.right - p.left)},
                                   {"height", SvgNumber(p.bottom - p.top)},
                                   {"fill-opacity", "0.08"}});
      svg.Element("rect", common);
      place({text + " (the whole area)"},
            {{p.left + 8, p.top + 16 + 15.0 * wideCount, Anchor::kStart, {}},
             {p.left + 8, p.bottom - 10 - 15.0 * wideCount, Anchor::kStart, {}}});
      ++wideCount;
      continue;
    }
    const double r = std::fabs(static_cast<double>(zone.radius));
    const double cx = view.X(zone.x), cy = view.Y(zone.y);
    // A radius of 200 at a scale of 0.5 gives 50 pixels to each side and 100 up and down.
    const double rx = r / 2 * view.scale, ry = r * view.scale;
    common.insert(common.end(), {{"cx", SvgNumber(cx)},
                                 {"cy", SvgNumber(cy)},
                                 {"rx", SvgNumber(rx)},
                                 {"ry", SvgNumber(ry)},
                                 {"fill-opacity", "0.16"},
                                 {"stroke", ZoneColour(index)},
                                 {"stroke-width", "1.5"}});
    svg.Element("ellipse", common);
    // Tried above the ellipse, below it, just inside its top, then to the right and left, for
    // ellipses that nearly fill the panel.
    place({text}, {{cx, cy - ry - 6, Anchor::kMiddle, {}},
                   {cx, cy + ry + 14, Anchor::kMiddle, {}},
                   {cx, cy - ry + 16, Anchor::kMiddle, {}},
                   {cx + rx + 6, cy - ry / 2, Anchor::kStart, {}},
                   {cx - rx - 6, cy - ry / 2, Anchor::kEnd, {}}});
  }

  // The walk: one line per stretch of frames spent in this area.
  std::vector<std::vector<std::pair<double, double>>> runs;
  // False at the start and after each frame spent elsewhere, so coming back opens a new run.
  // Otherwise a straight line would join the points of leaving and returning.
  bool inRun = false;
  for (const ListenerFrame& place : record.listener) {
    if (place.area != area) {
      inRun = false;
      continue;
    }
    const std::pair<double, double> point{view.X(place.x), view.Y(place.y)};
    if (!inRun) runs.emplace_back();
    inRun = true;
    // A listener standing still for 600 frames adds one point, not 600.
    if (runs.back().empty() || runs.back().back() != point) runs.back().push_back(point);
  }
  for (const auto& run : runs) {
    std::string points;
    for (const auto& point : run)
      points += SvgNumber(point.first) + "," + SvgNumber(point.second) + " ";
    // A lone point is written twice: the line then has no length, but its round caps show as a
    // dot.
    if (run.size() == 1) points += SvgNumber(run[0].first) + "," + SvgNumber(run[0].second);
    svg.Element("polyline", {{"class", "listener-path"},
                             {"points", points},
                             {"fill", "none"},
                             {"stroke", kPathColour},
                             {"stroke-width", "2"},
                             {"stroke-linejoin", "round"},
                             {"stroke-linecap", "round"}});
  }
  svg.Close();  // the clipped group

  // Time marks, gathered where the listener stood still.
  const double seconds = record.Seconds();
  const double step = NiceStep(seconds / 16);
  std::vector<MarkGroup> marks;
  for (double t = 0; t < seconds + 1e-9; t += step) {
    // Also keeps the size() - 1 below from wrapping around on an empty list.
    if (record.listener.empty()) break;
    // The end of the run has no frame of its own: the last one stands for it.
    const size_t frame =
        std::min(static_cast<size_t>(std::lround(t * 60)), record.listener.size() - 1);
    if (record.listener[frame].area != area) continue;
    const double x = view.X(record.listener[frame].x), y = view.Y(record.listener[frame].y);
    // Compared with the group's first mark, so a slow walk cannot drag a group along. A listener
    // who comes back later joins the old group, which is how one label gets several ranges.
    auto same = std::find_if(marks.begin(), marks.end(), [&](const MarkGroup& group) {
      return std::fabs(group.x - x) < 2.5 && std::fabs(group.y - y) < 2.5;
    });
    if (same == marks.end()) {
      marks.push_back(MarkGroup{x, y, {t}});
    } else {
      same->times.push_back(t);
    }
  }
  // Where the heaviest zone holding the listener changes.
  struct Change {
    double x, y;
    std::vector<std::string> lines;
  };
  std::vector<Change> changes;
  svg.Open("g", {{"class", "zone-changes"}});
  for (size_t f = 1; f < heaviest.size() && f < record.listener.size(); ++f) {
    // A change belongs to the panel the listener is in after it, so a step from area 1 to area 2
    // is marked in area 2. Frames that follow area 0 are left out.
    if (heaviest[f] == heaviest[f - 1] || record.listener[f].area != area ||
        record.listener[f - 1].area == 0)
      continue;
    const double time = static_cast<double>(f) / 60;
    const double x = view.X(record.listener[f].x), y = view.Y(record.listener[f].y);
    auto name = [](int zone) { return zone < 0 ? std::string("no zone") : ZoneName(zone); };
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%.2f s: ", time);
    const std::string line = stamp + name(heaviest[f - 1]) + " \xE2\x86\x92 " + name(heaviest[f]);
    // A diamond 12 pixels wide and high, centred on the listener; the path starts at its top
    // corner.
    svg.Element("path",
                {{"class", "zone-change"},
                 {"data-time", SvgNumber(time)},
                 {"d", "M" + SvgNumber(x) + "," + SvgNumber(y - 6) + " l6,6 l-6,6 l-6,-6 z"},
                 {"fill", kChangeColour},
                 {"stroke", "#ffffff"}});
    placer.Take(Box{x - 6, y - 6, x + 6, y + 6});
    // Changes less than 4 pixels apart share one label with a line for each.
    auto same = std::find_if(changes.begin(), changes.end(), [&](const Change& change) {
      return std::fabs(change.x - x) < 4 && std::fabs(change.y - y) < 4;
    });
    if (same == changes.end())
      changes.push_back(Change{x, y, {line}});
    else
      same->lines.push_back(line);
  }
  svg.Close();
  svg.Open("g", {{"class", "time-marks"}});
  for (const MarkGroup& mark : marks) {
    // The circles of a group lie on top of each other, but each keeps its own data-time.
    for (const double t : mark.times)
      svg.Element("circle", {{"class", "time-mark"},
                             {"data-time", SvgNumber(t)},
                             {"cx", SvgNumber(mark.x)},
                             {"cy", SvgNumber(mark.y)},
                             {"r", "3.5"},
                             {"fill", "#ffffff"},
                             {"stroke", kPathColour},
                             {"stroke-width", "1.5"}});
    placer.Take(Box{mark.x - 4, mark.y - 4, mark.x + 4, mark.y + 4});
  }
  svg.Close();

  for (const Change& change : changes) {
    // Below the walk first: the time marks' labels sit above it.
    std::vector<PlacedLabel> where = {
        {change.x, change.y + 24, Anchor::kMiddle, {}},
        {change.x,
         change.y - 14 - 13.75 * static_cast<double>(change.lines.size() - 1),
         Anchor::kMiddle,
         {}}};
    for (const PlacedLabel& around : AroundPoint(change.x, change.y, 9)) where.push_back(around);
    place(change.lines, where);
  }
  for (const MarkGroup& mark : marks)
    place({TimeRanges(mark.times, step)}, AroundPoint(mark.x, mark.y, 7));

  // Labels last, over the zones and the walk.
  for (const auto& label : labels)
    DrawLabel(svg, label.first, label.second.x, label.second.y, label.second.anchor, kLabelSize,
              "map-label");
  // Drawn after the zones and the walk, so that nothing clipped at the edge paints over it.
  svg.Element("rect", {{"x", SvgNumber(p.left)},
                       {"y", SvgNumber(p.top)},
                       {"width", SvgNumber(p.right - p.left)},
                       {"height", SvgNumber(p.bottom - p.top)},
                       {"fill", "none"},
                       {"stroke", kFrameColour}});
  svg.Close();
}

}  // namespace

// Gives one entry per listener frame: an index into record.zones, or a negative number where no
// zone holds the listener. DrawMaps and DrawTimeline look it up by frame number, so no frame may
// be skipped.
std::vector<int> HeaviestZones(const PlotRecord& record) {
  std::vector<int> zones;
  for (const ListenerFrame& place : record.listener)
    zones.push_back(HeaviestZoneAt(record.zones, place));
  return zones;
}

// Lays the panels out in rows and returns the y below the last one, where the next part of the
// picture can start. Without areas it takes no room and returns top.
double DrawMaps(SvgWriter& svg, const PlotRecord& record, const std::vector<int>& heaviest,
                double left, double top, double right) {
  const std::vector<int32_t> areas = AreasShown(record);
  if (areas.empty()) return top;
  // Counts the columns that fit at 60% of the full panel width, 412 pixels each with axis room and
  // gap. A row 1000 pixels wide gives 1030 / 412, so 2; a very narrow one still gets 1.
  const size_t perRow =
      std::max<size_t>(1, static_cast<size_t>((right - left + kPanelGap) /
                                              (kAxisRoom + kPanelWidth * 0.6 + kPanelGap)));
  const size_t columns = std::min(perRow, areas.size());
  // Shares out what the axis labels and gaps leave: for 1000 pixels and 2 columns that is (1000 -
  // 152 + 30) / 2 = 439. The gap is added back because none follows the last column.
  const double width =
      std::min(kPanelWidth,
               (right - left - static_cast<double>(columns) * (kAxisRoom + kPanelGap) + kPanelGap) /
                   static_cast<double>(columns));
  double bottom = top;
  for (size_t i = 0; i < areas.size(); ++i) {
    const size_t row = i / columns, column = i % columns;
    const double x =
        left + kAxisRoom + static_cast<double>(column) * (kAxisRoom + width + kPanelGap);
    const double y =
        top + kTitleRoom + static_cast<double>(row) * (kTitleRoom + kPanelHeight + kBelowRoom);
    const Box panel{x, y, x + width, y + kPanelHeight};
    DrawAreaPanel(svg, record, heaviest, areas[i], ViewOfArea(record, areas[i], panel));
    bottom = std::max(bottom, panel.bottom + kBelowRoom);
  }
  return bottom;
}

}  // namespace ksound_play
