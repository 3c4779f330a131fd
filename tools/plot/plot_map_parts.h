// The parts of one area's map panel, drawn by DrawAreaPanel in order: the
// zones, the listener's walk, its time marks and the points where the
// heaviest zone holding it changes, then every label where it covers
// nothing.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "plot_drawing.h"

namespace ksound_play {

// World coordinates to the panel's pixels: x to the right, y upward.
struct MapView {
  Box panel;
  double minX = 0;
  double maxY = 0;
  double scale = 1;

  double X(double x) const { return panel.left + (x - minX) * scale; }
  double Y(double y) const { return panel.top + (maxY - y) * scale; }
};

// The labels of one panel: each takes the first free place of its
// candidates as it comes, and all are drawn together over the rest. One
// that finds none goes to the list under the picture.
class MapLabels {
 public:
  MapLabels(const Box& panel, int32_t area, UnplacedLabels& unplaced);

  // Marks a box as taken (a marker).
  void Take(const Box& box) { placer.Take(box); }
  // False when no candidate is free, for lines or then for their shorter
  // form; the label is listed then, as listedAs or as its lines.
  bool Place(const std::vector<std::string>& lines, const std::vector<PlacedLabel>& candidates,
             const std::string& listedAs = "", const std::vector<std::string>& shorter = {});
  void Draw(SvgWriter& svg) const;

 private:
  bool TryPlace(const std::vector<std::string>& lines, const std::vector<PlacedLabel>& candidates);

  LabelPlacer placer;
  std::string where;  // "area 1"
  UnplacedLabels& unplaced;
  std::vector<std::pair<std::vector<std::string>, PlacedLabel>> placed;
};

// Places around a point, gap away, in the order they are tried.
std::vector<PlacedLabel> AroundPoint(double x, double y, double gap);

// The zones of area: the area-wide ones tint the whole panel, the others
// are ellipses reaching radius/2 along x and radius along y.
void DrawZones(SvgWriter& svg, const PlotRecord& record, int32_t area, const MapView& view,
               MapLabels& labels);
// One line per stretch of frames the listener spent in area.
void DrawWalk(SvgWriter& svg, const PlotRecord& record, int32_t area, const MapView& view);

// The times of the marks standing at one place of the walk.
struct MarkGroup {
  double x = 0;
  double y = 0;
  std::vector<double> times;
};
// A mark every step seconds where the listener is in area, gathered where
// it stood still.
std::vector<MarkGroup> GatherTimeMarks(const PlotRecord& record, int32_t area, const MapView& view,
                                       double step);
void DrawTimeMarks(SvgWriter& svg, const std::vector<MarkGroup>& marks, MapLabels& labels);
// "0–4 s, 11–15 s" for mark times standing at one place, step apart when
// consecutive.
std::string TimeRanges(const std::vector<double>& times, double step);

// A point where the heaviest zone holding the listener changes, with a
// line per change there ("5.62 s: zone 1 → zone 2").
struct ZoneChange {
  double x = 0;
  double y = 0;
  std::vector<std::string> lines;
};
// Draws a diamond at every change in area; returns them, gathered by place.
std::vector<ZoneChange> DrawZoneChanges(SvgWriter& svg, const PlotRecord& record,
                                        const std::vector<int>& heaviest, int32_t area,
                                        const MapView& view, MapLabels& labels);
void PlaceChangeLabels(const std::vector<ZoneChange>& changes, MapLabels& labels);

}  // namespace ksound_play
