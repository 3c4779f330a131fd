// The zones of a map panel, as the controller's zone reports give them, each
// labelled with its number, weight and playlist.
#include <cmath>

#include "plot_map_parts.h"

namespace ksound_play {
namespace {

// What every element of a zone carries, for programs that read the picture.
SvgAttributes ZoneData(const ReportedZone& zone, int index) {
  return {{"class", "zone"},
          {"data-zone", std::to_string(index + 1)},
          {"data-area", std::to_string(zone.area)},
          {"data-x", std::to_string(zone.x)},
          {"data-y", std::to_string(zone.y)},
          {"data-radius", std::to_string(zone.radius)},
          {"data-weight", std::to_string(zone.weight)},
          {"fill", ZoneFill(index)}};
}

// "zone 2 · weight 5", the label in short when the whole one finds no room
// (the legend gives the playlist too).
std::string ShortZoneLabel(const ReportedZone& zone, int index) {
  return ZoneName(index) + " \xC2\xB7 weight " + std::to_string(zone.weight);
}

std::string ZoneLabel(const ReportedZone& zone, int index) {
  return ShortZoneLabel(zone, index) + " \xC2\xB7 " + PlaylistText(zone);
}

// A tint of the whole panel; its label in a corner, below those before it.
void DrawAreaWideZone(SvgWriter& svg, const ReportedZone& zone, int index, int wideBefore,
                      const MapView& view, MapLabels& labels) {
  const Box& p = view.panel;
  SvgAttributes attributes = ZoneData(zone, index);
  attributes.insert(attributes.end(), {{"x", SvgNumber(p.left)},
                                       {"y", SvgNumber(p.top)},
                                       {"width", SvgNumber(p.right - p.left)},
                                       {"height", SvgNumber(p.bottom - p.top)},
                                       {"fill-opacity", "0.08"}});
  svg.Element("rect", attributes);
  labels.Place({ZoneLabel(zone, index) + " (the whole area)"},
               {{p.left + 8, p.top + 16 + 15.0 * wideBefore, Anchor::kStart, {}},
                {p.left + 8, p.bottom - 10 - 15.0 * wideBefore, Anchor::kStart, {}}},
               "", {ShortZoneLabel(zone, index) + " (the whole area)"});
}

void DrawEllipseZone(SvgWriter& svg, const ReportedZone& zone, int index, const MapView& view,
                     MapLabels& labels) {
  const double r = std::fabs(static_cast<double>(zone.radius));
  const double cx = view.X(zone.x), cy = view.Y(zone.y);
  const double rx = r / 2 * view.scale, ry = r * view.scale;
  SvgAttributes attributes = ZoneData(zone, index);
  attributes.insert(attributes.end(), {{"cx", SvgNumber(cx)},
                                       {"cy", SvgNumber(cy)},
                                       {"rx", SvgNumber(rx)},
                                       {"ry", SvgNumber(ry)},
                                       {"fill-opacity", "0.16"},
                                       {"stroke", ZoneColour(index)},
                                       {"stroke-width", "1.5"}});
  if (*ZoneOutlineDashes(index) != 0)
    attributes.push_back({"stroke-dasharray", ZoneOutlineDashes(index)});
  svg.Element("ellipse", attributes);
  labels.Place({ZoneLabel(zone, index)},
               {{cx, cy - ry - 6, Anchor::kMiddle, {}},
                {cx, cy + ry + 14, Anchor::kMiddle, {}},
                {cx, cy - ry + 16, Anchor::kMiddle, {}},
                {cx + rx + 6, cy - ry / 2, Anchor::kStart, {}},
                {cx - rx - 6, cy - ry / 2, Anchor::kEnd, {}}},
               "", {ShortZoneLabel(zone, index)});
}

}  // namespace

void DrawZones(SvgWriter& svg, const PlotRecord& record, int32_t area, const MapView& view,
               MapLabels& labels) {
  int wideCount = 0;
  for (size_t i = 0; i < record.zones.size(); ++i) {
    const ReportedZone& zone = record.zones[i];
    if (zone.area != area) continue;
    if (zone.radius == 0)
      DrawAreaWideZone(svg, zone, static_cast<int>(i), wideCount++, view, labels);
    else
      DrawEllipseZone(svg, zone, static_cast<int>(i), view, labels);
  }
}

}  // namespace ksound_play
