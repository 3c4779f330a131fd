// The timeline's two panels: the volumes (the controller's fade volume and
// the master volume as the game sets it) and the level heard per channel.
#include <algorithm>
#include <utility>

#include "core/volume.h"
#include "plot_timeline_parts.h"

namespace ksound_play {
namespace {

// Heights in SVG units. The volume panel gives 120 / 10000 = 0.012 to a volume step, the level
// panel 170 / 90, about 1.89, to a decibel.
constexpr double kVolumeHeight = 120;
constexpr double kLevelHeight = 170;
constexpr double kLevelTopDb = 0;
constexpr double kLevelBottomDb = -90;

// The master volume over time as the game sets it: SetMusicVolume, 0 while
// the window is minimised, the set volume again from a restore.
std::vector<std::pair<double, int32_t>> MasterVolumeSteps(const PlotRecord& record) {
  // One entry of the merged history, so that volume calls and window changes can be replayed in a
  // single pass.
  struct Change {
    double time;
    int kind;  // 0 volume set, 1 minimised, 2 restored
    int32_t value;
  };
  std::vector<Change> changes;
  // Volume changes go in ahead of window changes, and the stable sort keeps that order at equal
  // times: a volume set at the moment of a minimise comes first, and the step to 0 follows it.
  for (const TimedValue& set : record.musicVolume) changes.push_back({set.time, 0, set.value});
  for (const TimedValue& window : record.minimised)
    changes.push_back({window.time, window.value != 0 ? 1 : 2, 0});
  std::stable_sort(changes.begin(), changes.end(),
                   [](const Change& a, const Change& b) { return a.time < b.time; });
  std::vector<std::pair<double, int32_t>> steps;
  // Below 0 means no volume has been set yet. Until the first one, window changes are remembered
  // but add no step, so the line starts at the first SetMusicVolume.
  int32_t set = -1;
  bool minimised = false;
  for (const Change& change : changes) {
    if (change.kind == 0) set = ksound::LimitVolume(change.value);
    if (change.kind == 1) minimised = true;
    if (change.kind == 2) minimised = false;
    if (set < 0) continue;
    // Setting the volume while minimised is heard at once.
    const int32_t value = minimised && change.kind != 0 ? 0 : set;
    // Volume 8000 at 1 s, minimised at 2 s, volume 6000 at 3 s and restored at 4 s give the steps
    // 8000, 0, 6000, 6000. The repeated value does not show in the line.
    steps.push_back({change.time, value});
  }
  return steps;
}

// A step line through (time, y) points, held to end.
std::string StepPoints(const std::vector<std::pair<double, double>>& steps, double end,
                       const TimeAxis& axis) {
  // Each change adds two points at its time, the old height and then the new, so the line runs
  // level and then jumps. Steps (0, 10) and (2, 30) with end 5 give heights 10, 10, 30, 30 at 0,
  // 2, 2 and 5 s. The steps must be in order of time; with none the string stays empty and the
  // polyline draws nothing.
  std::string points;
  for (size_t i = 0; i < steps.size(); ++i) {
    const double x = axis.X(steps[i].first);
    if (i > 0) points += SvgNumber(x) + "," + SvgNumber(steps[i - 1].second) + " ";
    points += SvgNumber(x) + "," + SvgNumber(steps[i].second) + " ";
  }
  if (!steps.empty()) points += SvgNumber(axis.X(end)) + "," + SvgNumber(steps.back().second);
  return points;
}

void HorizontalGrid(SvgWriter& svg, const TimeAxis& axis, double y, const std::string& label) {
  svg.Element("line", {{"x1", SvgNumber(axis.left)},
                       {"y1", SvgNumber(y)},
                       {"x2", SvgNumber(axis.right)},
                       {"y2", SvgNumber(y)},
                       {"stroke", kGridColour}});
  svg.TextElement("text",
                  {{"x", SvgNumber(axis.left - 5)},
                   {"y", SvgNumber(y + 3.5)},
                   {"text-anchor", "end"},
                   {"font-size", SvgNumber(kAxisSize)},
                   {"fill", kMutedTextColour}},
                  label);
}

// Uses the same ticks as DrawTimeAxis, so the lines in both panels stand above the axis' marks.
void VerticalGrid(SvgWriter& svg, const TimeAxis& axis, const std::vector<double>& ticks,
                  double top, double height) {
  for (const double t : ticks)
    svg.Element("line", {{"x1", SvgNumber(axis.X(t))},
                         {"y1", SvgNumber(top)},
                         {"x2", SvgNumber(axis.X(t))},
                         {"y2", SvgNumber(top + height)},
                         {"stroke", kGridColour}});
}

// Drawn after the curves, so the fill must be "none": SVG fills a rect black by default, which
// would hide the panel.
void PanelFrame(SvgWriter& svg, const TimeAxis& axis, double top, double height) {
  svg.Element("rect", {{"x", SvgNumber(axis.left)},
                       {"y", SvgNumber(top)},
                       {"width", SvgNumber(axis.right - axis.left)},
                       {"height", SvgNumber(height)},
                       {"fill", "none"},
                       {"stroke", kFrameColour}});
}

// The text sits at 0,0 because the rotation turns about the origin; the translation then moves it
// to its place. With another x or y the rotation would swing it away from there. It reads upwards,
// centred on the panel's height.
void VerticalTitle(SvgWriter& svg, double x, double top, double height, const std::string& text) {
  svg.TextElement("text",
                  {{"x", "0"},
                   {"y", "0"},
                   {"transform", "translate(" + SvgNumber(x) + " " + SvgNumber(top + height / 2) +
                                     ") rotate(-90)"},
                   {"text-anchor", "middle"},
                   {"fill", kTextColour}},
                  text);
}

}  // namespace

double DrawVolumePanel(SvgWriter& svg, const PlotRecord& record, const TimeAxis& axis,
                       const std::vector<double>& ticks, double top) {
  // The data attributes give the scale for turning a height back into a volume: (y at zero - y) /
  // pixels per step.
  svg.Open("g", {{"id", "volume-panel"},
                 {"data-y-at-zero", SvgNumber(top + kVolumeHeight)},
                 {"data-pixels-per-step", std::to_string(kVolumeHeight / 10000)}});
  // The string is split after the dash because a hex escape takes in every hex digit that follows,
  // and would swallow the digits of 10000.
  VerticalTitle(svg, axis.left - 50, top, kVolumeHeight,
                "volume (0\xE2\x80\x93"
                "10000)");
  // SVG's y grows downwards, so 10000 lies at the top, 0 at the bottom and 2500 at top + 90.
  auto volumeY = [&](double volume) { return top + kVolumeHeight * (1 - volume / 10000); };
  for (int v = 0; v <= 10000; v += 2500) HorizontalGrid(svg, axis, volumeY(v), std::to_string(v));
  VerticalGrid(svg, axis, ticks, top, kVolumeHeight);
  std::vector<std::pair<double, double>> master;
  for (const auto& step : MasterVolumeSteps(record))
    master.push_back({step.first, volumeY(step.second)});
  svg.Element("polyline", {{"class", "master-volume"},
                           {"points", StepPoints(master, record.Seconds(), axis)},
                           {"fill", "none"},
                           {"stroke", kMasterColour},
                           {"stroke-width", "2"},
                           {"stroke-dasharray", "6 3"}});
  if (HasControllerFrames(record)) {
    std::vector<std::pair<double, double>> fade;
    // Only frames where the fade volume changes become steps: 0, 0, 5000, 5000 keeps frames 0 and
    // 2. The test for an empty list must come first, as it keeps frame 0 from reading the frame
    // before it.
    for (size_t f = 0; f < record.frames.size(); ++f)
      if (fade.empty() || record.frames[f].fadeVolume != record.frames[f - 1].fadeVolume)
        fade.push_back({FrameTime(f), volumeY(record.frames[f].fadeVolume)});
    svg.Element("polyline", {{"class", "fade-volume"},
                             {"points", StepPoints(fade, record.Seconds(), axis)},
                             {"fill", "none"},
                             {"stroke", kFadeColour},
                             {"stroke-width", "2"}});
  }
  PanelFrame(svg, axis, top, kVolumeHeight);
  svg.Close();
  return top + kVolumeHeight;
}

double DrawLevelPanel(SvgWriter& svg, const HeardLevels& heard, const TimeAxis& axis,
                      const std::vector<double>& ticks, double top) {
  const double pixelsPerDb = kLevelHeight / (kLevelTopDb - kLevelBottomDb);
  // Levels outside the panel are held at its edges, so silence at minus infinity still gets a
  // finite height on the bottom line. -45 dB lies at top + 85.
  auto levelY = [&](double db) {
    return top + (kLevelTopDb - std::clamp(db, kLevelBottomDb, kLevelTopDb)) * pixelsPerDb;
  };
  svg.Open("g", {{"id", "level-panel"},
                 {"data-y-at-0-dbfs", SvgNumber(top)},
                 {"data-pixels-per-db", std::to_string(pixelsPerDb)},
                 {"data-lowest-dbfs", SvgNumber(kLevelBottomDb)}});
  VerticalTitle(svg, axis.left - 50, top, kLevelHeight, "level heard (dBFS)");
  // A line every 10 dB, with a number on every second one: 0, -20 and so on to -80. The lowest
  // line is labelled as "at most" because the clamp draws everything quieter there too.
  for (int db = 0; db >= kLevelBottomDb; db -= 10)
    HorizontalGrid(svg, axis, levelY(db),
                   db == kLevelBottomDb ? "\xE2\x89\xA4 " + std::to_string(db)  // at most
                   : db % 20 == 0       ? std::to_string(db)
                                        : "");
  VerticalGrid(svg, axis, ticks, top, kLevelHeight);
  static const char* const kChannelNames[] = {"left", "right"};
  static const char* const kChannelColours[] = {kLeftColour, kRightColour};
  // Stops at two channels, as the name and colour tables have two entries. A single channel is
  // drawn as "left".
  for (size_t channel = 0; channel < heard.dbfs.size() && channel < 2; ++channel) {
    std::string points;
    const std::vector<double>& levels = heard.dbfs[channel];
    // A frame's level stands for the whole frame, so its point goes in the middle: frame 0 at
    // 1/120 s. The 60 has to agree with FrameTime, or the curve would drift from the bands above.
    for (size_t f = 0; f < levels.size(); ++f)
      points += SvgNumber(axis.X((static_cast<double>(f) + 0.5) / 60)) + "," +
                SvgNumber(levelY(levels[f])) + " ";
    // The right channel is painted over the left and is more transparent, so the left still shows
    // where the two coincide.
    svg.Element("polyline", {{"class", "level"},
                             {"data-channel", kChannelNames[channel]},
                             {"points", points},
                             {"fill", "none"},
                             {"stroke", kChannelColours[channel]},
                             {"stroke-width", "1.3"},
                             {"stroke-opacity", channel == 0 ? "0.9" : "0.75"},
                             {"stroke-linejoin", "round"}});
  }
  PanelFrame(svg, axis, top, kLevelHeight);
  svg.Close();
  return top + kLevelHeight;
}

}  // namespace ksound_play
