// Shared by the parts of the plot: colours, text drawing and the panels'
// geometry.
#pragma once

#include <string>
#include <vector>

#include "plot_fills.h"
#include "plot_layout.h"
#include "plot_levels.h"
#include "plot_record.h"
#include "svg_writer.h"

namespace ksound_play {

constexpr double kLabelSize = 11;
constexpr double kAxisSize = 10;
constexpr const char* kTextColour = "#222222";
constexpr const char* kMutedTextColour = "#555555";
constexpr const char* kGridColour = "#e3e3e3";
constexpr const char* kFrameColour = "#9a9a9a";
constexpr const char* kFadeColour = "#1f77b4";
constexpr const char* kMasterColour = "#ff7f0e";
constexpr const char* kLeftColour = "#6a3d9a";
constexpr const char* kRightColour = "#1b9e77";
constexpr const char* kPathColour = "#222222";
constexpr const char* kChangeColour = "#d62728";
constexpr const char* kEffectColour = "#444444";
constexpr const char* kMinimisedColour = "#7f7f7f";

// The fill of a state band; grey for a state the plot does not know.
const char* StateColour(const std::string& state);
// What the legend says of a state.
std::string StateMeaning(const std::string& state);
// "zone 2": zones are numbered from 1 in registration order.
std::string ZoneName(int zone);
// "tense.mp3" or "calm.mp3, jingle.mp3".
std::string PlaylistText(const ReportedZone& zone);

// Lines of text at a placed label (the first line's baseline at y).
void DrawLabel(SvgWriter& svg, const std::vector<std::string>& lines, double x, double y,
               Anchor anchor, double size, const std::string& cssClass,
               const char* colour = kTextColour);

const char* AnchorName(Anchor anchor);

// One time axis for every row of the timeline.
struct TimeAxis {
  double left = 0;   // x of time 0
  double right = 0;  // x of the end
  double seconds = 1;

  double X(double time) const { return left + (right - left) * time / seconds; }
};

// The number of a second in an axis label or a time mark: "4", "1.5".
std::string SecondsText(double seconds);

// Where the heaviest zone holding the listener changes, frame by frame.
std::vector<int> HeaviestZones(const PlotRecord& record);

// The labels that found no free place, as the list under the picture
// names them ("area 1: zone 5 · weight 5 · b.mp3"): none is dropped.
using UnplacedLabels = std::vector<std::string>;

// The legend's width, and the legend drawn from (left, top); returns its
// bottom.
constexpr double kLegendWidth = 460;
double DrawLegend(SvgWriter& svg, const PlotRecord& record, const std::vector<int>& heaviest,
                  double left, double top);
// The labels that found no room, from (left, top) in lines up to right;
// returns the bottom.
double DrawUnplacedLabels(SvgWriter& svg, const std::vector<std::string>& unplaced, double left,
                          double top, double right);

// Draws the map of each area from top; returns its bottom. right: where
// the maps must end.
double DrawMaps(SvgWriter& svg, const PlotRecord& record, const std::vector<int>& heaviest,
                double left, double top, double right, UnplacedLabels& unplaced);
// Draws the timeline from top; returns its bottom.
double DrawTimeline(SvgWriter& svg, const PlotRecord& record, const std::vector<int>& heaviest,
                    const HeardLevels& heard, const TimeAxis& axis, double top,
                    UnplacedLabels& unplaced);

}  // namespace ksound_play
