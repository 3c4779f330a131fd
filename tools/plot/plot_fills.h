// How the plot tells zones apart, for any number of them: eight colours,
// and from the ninth zone on the same colours under a pattern of their own
// (hatched one way, then the other, striped, cross-hatched, dotted). The
// patterns are SVG <pattern> elements, defined once at the top of the
// picture.
#pragma once

#include <cstddef>
#include <string>

#include "svg_writer.h"

namespace ksound_play {

// The base colour of zone index (0 for the first registered).
const char* ZoneColour(int zone);
// The fill of the zone's own marks (its ellipse, its band, its swatch).
std::string ZoneFill(int zone);
// The tint of a band of a track the zone plays; consecutive tracks of one
// zone alternate between the two shades.
std::string TrackTint(int zone, bool second);
// The dashes of the zone's outline on the map ("" for a solid line).
const char* ZoneOutlineDashes(int zone);
// What the legend says of a zone's fill when a pattern tells it apart:
// "hatched ╱ over the colour of zone 1", or "".
std::string ZoneFillNote(int zone);
// The patterns of zones past the eighth, up to zoneCount.
void DrawZoneFills(SvgWriter& svg, size_t zoneCount);

}  // namespace ksound_play
