// The listener's walk on a map panel: its line, its time marks, and the
// points where the heaviest zone holding it changes.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "plot_map_parts.h"

namespace ksound_play {

// Frames are gathered into runs and each run becomes one polyline. A frame in another area ends
// the run, so a listener who leaves and comes back gets two separate lines, not a stroke across
// the gap.
void DrawWalk(SvgWriter& svg, const PlotRecord& record, int32_t area, const MapView& view) {
  std::vector<std::vector<std::pair<double, double>>> runs;
  bool inRun = false;
  for (const ListenerFrame& place : record.listener) {
    if (place.area != area) {
      inRun = false;
      continue;
    }
    const std::pair<double, double> point{view.X(place.x), view.Y(place.y)};
    if (!inRun) runs.emplace_back();
    inRun = true;
    // A point equal to the one before it is dropped, so a listener standing still adds one point
    // however many frames pass.
    if (runs.back().empty() || runs.back().back() != point) runs.back().push_back(point);
  }
  for (const auto& run : runs) {
    std::string points;
    for (const auto& point : run)
      points += SvgNumber(point.first) + "," + SvgNumber(point.second) + " ";
    // A run of one point has no segment to stroke. Giving the point twice makes a line of zero
    // length, which the round caps show as a dot.
    if (run.size() == 1) points += SvgNumber(run[0].first) + "," + SvgNumber(run[0].second);
    svg.Element("polyline", {{"class", "listener-path"},
                             {"points", points},
                             {"fill", "none"},
                             {"stroke", kPathColour},
                             {"stroke-width", "2"},
                             {"stroke-linejoin", "round"},
                             {"stroke-linecap", "round"}});
  }
}

// Walks the times 0, step, 2 * step and so on, and keeps those at which the listener is in this
// area. The step must be above zero, or the loop would not end.
std::vector<MarkGroup> GatherTimeMarks(const PlotRecord& record, int32_t area, const MapView& view,
                                       double step) {
  std::vector<MarkGroup> marks;
  // An empty list has to leave here, because size() - 1 below would wrap round to a huge index.
  if (record.listener.empty()) return marks;
  const double seconds = record.Seconds();
  // The small allowance lets in a mark that falls exactly on the end: 10 seconds with a step of 2
  // gives six marks, 0 to 10.
  for (int mark = 0; mark * step < seconds + 1e-9; ++mark) {
    const double t = mark * step;
    // The end of the run has no frame of its own: the last one stands for it.
    const size_t frame =
        std::min(static_cast<size_t>(std::lround(t * 60)), record.listener.size() - 1);
    // For a run of 600 frames, the mark at 10 s asks for frame 600 and is brought back to 599.
    const ListenerFrame& place = record.listener[frame];
    if (place.area != area) continue;
    const double x = view.X(place.x), y = view.Y(place.y);
    // Marks closer than 2.5 units both ways share a group, which keeps the position of its first
    // mark. Times are added in rising order, as TimeRanges needs them.
    auto same = std::find_if(marks.begin(), marks.end(), [&](const MarkGroup& group) {
      return std::fabs(group.x - x) < 2.5 && std::fabs(group.y - y) < 2.5;
    });
    if (same == marks.end())
      marks.push_back(MarkGroup{x, y, {t}});
    else
      same->times.push_back(t);
  }
  return marks;
}

// Times that share a place still get a circle each, one on top of the other, so that a program
// reading the picture finds each data-time. The box is taken once for the group.
void DrawTimeMarks(SvgWriter& svg, const std::vector<MarkGroup>& marks, MapLabels& labels) {
  svg.Open("g", {{"class", "time-marks"}});
  for (const MarkGroup& mark : marks) {
    for (const double t : mark.times)
      svg.Element("circle", {{"class", "time-mark"},
                             {"data-time", SvgNumber(t)},
                             {"cx", SvgNumber(mark.x)},
                             {"cy", SvgNumber(mark.y)},
                             {"r", "3.5"},
                             {"fill", "#ffffff"},
                             {"stroke", kPathColour},
                             {"stroke-width", "1.5"}});
    labels.Take(Box{mark.x - 4, mark.y - 4, mark.x + 4, mark.y + 4});
  }
  svg.Close();
}

// Joins neighbouring times that are one step apart into a range. With a step of 1, the times 0, 1,
// 2 and 5 read "0–2, 5 s". An empty list would give just the unit.
std::string TimeRanges(const std::vector<double>& times, double step) {
  std::string text;
  size_t i = 0;
  while (i < times.size()) {
    size_t j = i;
    while (j + 1 < times.size() && std::fabs(times[j + 1] - times[j] - step) < 1e-6) ++j;
    if (!text.empty()) text += ", ";
    text += SecondsText(times[i]);
    if (j > i) text += "\xE2\x80\x93" + SecondsText(times[j]);  // en dash
    // j is the last time of the range, so the next range starts after it.
    i = j + 1;
  }
  return text + " s";
}

// Eight places for a label: the four corners, above, below, then two further out on the right. The
// y is a baseline with the letters rising from it, so the lower places need extra distance: around
// (100, 100) with a gap of 9, the first two are (109, 91) and (109, 118).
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

// Draws a diamond at each change and returns the texts without placing them, so that
// PlaceChangeLabels runs when the boxes of these diamonds are already taken.
std::vector<ZoneChange> DrawZoneChanges(SvgWriter& svg, const PlotRecord& record,
                                        const std::vector<int>& heaviest, int32_t area,
                                        const MapView& view, MapLabels& labels) {
  auto name = [](int zone) { return zone < 0 ? std::string("no zone") : ZoneName(zone); };
  std::vector<ZoneChange> changes;
  svg.Open("g", {{"class", "zone-changes"}});
  for (size_t f = 1; f < heaviest.size() && f < record.listener.size(); ++f) {
    // A change belongs to the map of the area the listener is in afterwards. Coming from another
    // area counts, but getting a position after having none does not.
    if (heaviest[f] == heaviest[f - 1] || record.listener[f].area != area ||
        record.listener[f - 1].area == 0)
      continue;
    const double time = static_cast<double>(f) / 60;
    const double x = view.X(record.listener[f].x), y = view.Y(record.listener[f].y);
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%.2f s: ", time);
    // For frame 90, with the heaviest zone going from index 0 to 2, the line reads "1.50 s: zone 1
    // → zone 3".
    const std::string line = stamp + name(heaviest[f - 1]) + " \xE2\x86\x92 " + name(heaviest[f]);
    // The path starts at the top corner, 6 above the point, and runs through the right, bottom and
    // left corners before closing.
    svg.Element("path",
                {{"class", "zone-change"},
                 {"data-time", SvgNumber(time)},
                 {"d", "M" + SvgNumber(x) + "," + SvgNumber(y - 6) + " l6,6 l-6,6 l-6,-6 z"},
                 {"fill", kChangeColour},
                 {"stroke", "#ffffff"}});
    labels.Take(Box{x - 6, y - 6, x + 6, y + 6});
    // Changes less than 4 units apart both ways become lines of one label, in time order, at the
    // place of the first.
    auto same = std::find_if(changes.begin(), changes.end(), [&](const ZoneChange& change) {
      return std::fabs(change.x - x) < 4 && std::fabs(change.y - y) < 4;
    });
    if (same == changes.end())
      changes.push_back(ZoneChange{x, y, {line}});
    else
      same->lines.push_back(line);
  }
  svg.Close();
  return changes;
}

void PlaceChangeLabels(const std::vector<ZoneChange>& changes, MapLabels& labels) {
  for (const ZoneChange& change : changes) {
    // Below the walk first: the time marks' labels sit above it.
    const double lines = static_cast<double>(change.lines.size());
    // The y is that of the first line, and further lines go downwards. Above the point, the label
    // is therefore raised by 13.75 for each extra line: three lines start 41.5 above it, and the
    // last stays 14 above.
    std::vector<PlacedLabel> where = {
        {change.x, change.y + 24, Anchor::kMiddle, {}},
        {change.x, change.y - 14 - 13.75 * (lines - 1), Anchor::kMiddle, {}}};
    for (const PlacedLabel& around : AroundPoint(change.x, change.y, 9)) where.push_back(around);
    labels.Place(change.lines, where);
  }
}

}  // namespace ksound_play
