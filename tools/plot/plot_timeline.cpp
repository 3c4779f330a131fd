// The timeline: the controller's state, its track, the zone the listener is
// in, the effects and the window, the fade and master volumes, and the level
// heard per channel, all on one time axis, one row under the other.
#include <cstdio>

#include "plot_timeline_parts.h"

namespace ksound_play {

// Four decimals keep neighbouring frames apart: frame 1 starts at "0.0167", frame 2 at "0.0333".
std::string Seconds4(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.4f", seconds);
  return text;
}

// At 60 frames a second, frame 90 starts at 1.5 s. Given the exclusive end of a run of frames,
// this is where the next run starts, so bands meet without a gap.
double FrameTime(size_t frame) { return static_cast<double>(frame) / 60; }

std::vector<double> TimeTicks(const PlotRecord& record, const TimeAxis& axis) {
  // The seconds that 45 pixels cover: an axis 900 wide for 60 s has 15 pixels a second, so
  // NiceStep is given 3.
  const double step = NiceStep(45 / ((axis.right - axis.left) / axis.seconds));
  std::vector<double> ticks;
  // Multiplying keeps rounding errors from adding up. The 1e-9 saves a tick at the very end: 3 *
  // 0.1 comes out just above 0.3.
  for (int tick = 0; tick * step <= record.Seconds() + 1e-9; ++tick) ticks.push_back(tick * step);
  return ticks;
}

// The sizes must match because an index into frames is taken as the frame's number in the run.
// Otherwise the state row and the fade curve are left out and the track row falls back to the
// PlayMusic calls.
bool HasControllerFrames(const PlotRecord& record) {
  return record.controllerReported && record.frames.size() == record.frameCount;
}

void RowLabel(SvgWriter& svg, const TimeAxis& axis, double top, double height,
              const std::string& text) {
  svg.TextElement("text",
                  {{"class", "row-label"},
                   {"x", SvgNumber(axis.left - kRowLabelGap)},
                   {"y", SvgNumber(top + height / 2 + 4)},
                   {"text-anchor", "end"},
                   {"fill", kTextColour}},
                  text);
}

void DrawTimeAxis(SvgWriter& svg, const TimeAxis& axis, const std::vector<double>& ticks,
                  double bottom) {
  svg.Open("g",
           {{"id", "time-axis"}, {"font-size", SvgNumber(kAxisSize)}, {"fill", kMutedTextColour}});
  for (const double t : ticks) {
    const double x = axis.X(t);
    svg.Element("line", {{"x1", SvgNumber(x)},
                         {"y1", SvgNumber(bottom)},
                         {"x2", SvgNumber(x)},
                         {"y2", SvgNumber(bottom + 4)},
                         {"stroke", kFrameColour}});
    svg.TextElement("text",
                    {{"x", SvgNumber(x)}, {"y", SvgNumber(bottom + 15)}, {"text-anchor", "middle"}},
                    SecondsText(t));
  }
  svg.TextElement("text",
                  {{"x", SvgNumber((axis.left + axis.right) / 2)},
                   {"y", SvgNumber(bottom + 31)},
                   {"text-anchor", "middle"},
                   {"font-size", SvgNumber(kLabelSize)},
                   {"fill", kTextColour}},
                  "time (s)");
  svg.Close();
}

// Each row returns where the next one starts; a row with nothing to show returns its top unchanged
// and leaves no gap.
double DrawTimeline(SvgWriter& svg, const PlotRecord& record, const std::vector<int>& heaviest,
                    const HeardLevels& heard, const TimeAxis& axis, double top,
                    UnplacedLabels& unplaced) {
  svg.Open("g",
           {{"id", "timeline"},
            {"data-x-at-zero", SvgNumber(axis.left)},
            {"data-pixels-per-second", std::to_string((axis.right - axis.left) / axis.seconds)}});
  const std::vector<double> ticks = TimeTicks(record, axis);
  TimelineSpan span;
  span.top = top;
  double y = DrawStateRow(svg, record, axis, top);
  y = DrawTrackRow(svg, record, axis, y, unplaced);
  y = DrawZoneRow(svg, record, heaviest, axis, y);
  // Taken before the events row is drawn, since that call returns the row's bottom.
  span.eventsTop = y;
  y = DrawEventsRow(svg, record, axis, y) + kPanelGap;
  y = DrawVolumePanel(svg, record, axis, ticks, y) + kPanelGap;
  span.bottom = DrawLevelPanel(svg, heard, axis, ticks, y);
  // Has to come after the rows: it needs the level panel's bottom, and SVG paints later elements
  // over earlier ones.
  DrawWindowAndEffects(svg, record, axis, span, unplaced);
  DrawTimeAxis(svg, axis, ticks, span.bottom);
  svg.Close();
  // The axis title's baseline is 31 below the panel, so 36 leaves a little room under it.
  return span.bottom + 36;
}

}  // namespace ksound_play
