// The rows and panels of the timeline, drawn one under the other by
// DrawTimeline; each takes the top it starts at and returns its bottom.
#pragma once

#include <string>
#include <vector>

#include "plot_drawing.h"

namespace ksound_play {

constexpr double kRowLabelGap = 8;
constexpr double kBandHeight = 22;
constexpr double kEventsHeight = 40;
constexpr double kRowGap = 8;
constexpr double kPanelGap = 18;

// "1.2500": the seconds of a data attribute.
std::string Seconds4(double seconds);
// The start of frame `frame`, in seconds.
double FrameTime(size_t frame);
// The time axis' ticks, from 0 to the end of the run.
std::vector<double> TimeTicks(const PlotRecord& record, const TimeAxis& axis);
// True when the record holds the controller's report of every frame.
bool HasControllerFrames(const PlotRecord& record);
// The name of a row, right-aligned left of the axis.
void RowLabel(SvgWriter& svg, const TimeAxis& axis, double top, double height,
              const std::string& text);

// The bands of the controller's state, its track and the listener's zone.
double DrawStateRow(SvgWriter& svg, const PlotRecord& record, const TimeAxis& axis, double top);
// Track names too long for their bands stand under them, or are listed.
double DrawTrackRow(SvgWriter& svg, const PlotRecord& record, const TimeAxis& axis, double top,
                    UnplacedLabels& unplaced);
double DrawZoneRow(SvgWriter& svg, const PlotRecord& record, const std::vector<int>& heaviest,
                   const TimeAxis& axis, double top);
// The background of the row the effects and the window are marked in.
double DrawEventsRow(SvgWriter& svg, const PlotRecord& record, const TimeAxis& axis, double top);

// The fade and master volumes, 0 to 10000.
double DrawVolumePanel(SvgWriter& svg, const PlotRecord& record, const TimeAxis& axis,
                       const std::vector<double>& ticks, double top);
// The level heard per channel, in dBFS.
double DrawLevelPanel(SvgWriter& svg, const HeardLevels& heard, const TimeAxis& axis,
                      const std::vector<double>& ticks, double top);

// Where the timeline's rows stand, for what is drawn across them.
struct TimelineSpan {
  double top = 0;        // of the first row
  double eventsTop = 0;  // of the events row
  double bottom = 0;     // of the level panel
};
// The minimised spans over every row, the effects from the events row down
// to the level (a play that was not heard as such), and their labels in the
// events row, or listed.
void DrawWindowAndEffects(SvgWriter& svg, const PlotRecord& record, const TimeAxis& axis,
                          const TimelineSpan& span, UnplacedLabels& unplaced);
// The ticks and seconds under the timeline.
void DrawTimeAxis(SvgWriter& svg, const TimeAxis& axis, const std::vector<double>& ticks,
                  double bottom);

}  // namespace ksound_play
