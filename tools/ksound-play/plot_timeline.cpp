// The timeline: the controller's state, its track, the zone the listener is
// in, the effects and the window, the fade and master volumes, and the level
// heard per channel, all on one time axis.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "plot_drawing.h"

namespace ksound_play {
namespace {

constexpr double kRowLabelGap = 8;
constexpr double kBandHeight = 22;
constexpr double kEventsHeight = 40;
constexpr double kVolumeHeight = 120;
constexpr double kLevelHeight = 170;
constexpr double kRowGap = 8;
constexpr double kPanelGap = 18;
// The level panel's range. Levels outside it are drawn on its edge, see levelY.
constexpr double kLevelTopDb = 0;
constexpr double kLevelBottomDb = -90;
constexpr const char* kTrackColour = "#e8edf4";

std::string Seconds4(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.4f", seconds);
  return text;
}

// A run of frames [first, end) with one value.
template <typename Value>
struct Run {
  // The end is the first frame no longer in the run. It equals the next run's first, so bands
  // drawn from FrameTime of both meet without a gap.
  size_t first;
  size_t end;
  Value value;
};

// Joins neighbouring frames with equal values, calling get once per frame in order. The values A,
// A, B, A give [0, 2) A, [2, 3) B and [3, 4) A: an equal value after a break starts a new run. A
// count of 0 gives no runs.
template <typename Value, typename Get>
std::vector<Run<Value>> Runs(size_t count, Get get) {
  std::vector<Run<Value>> runs;
  for (size_t f = 0; f < count; ++f) {
    const Value value = get(f);
    if (!runs.empty() && runs.back().value == value)
      runs.back().end = f + 1;
    else
      runs.push_back(Run<Value>{f, f + 1, value});
  }
  return runs;
}

// The start of a frame at 60 frames per second. Given a run's end, it is the moment the run stops.
double FrameTime(size_t frame) { return static_cast<double>(frame) / 60; }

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

// The colour three tenths of the way from white to colour ("#rrggbb").
std::string Lighter(const char* colour) {
  // Skips the '#' and reads the six digits as one number, with red in the highest byte.
  const long rgb = std::strtol(colour + 1, nullptr, 16);
  char text[8];
  // Keeps three tenths of the distance to 255: a channel of 0 becomes 178 and one of 255 stays.
  // Results lie between 178 and 255, so two hex digits are enough and the text fits its 8 bytes.
  auto mix = [](long channel) { return static_cast<int>(255 - (255 - channel) * 0.3); };
  std::snprintf(text, sizeof text, "#%02x%02x%02x", mix((rgb >> 16) & 255), mix((rgb >> 8) & 255),
                mix(rgb & 255));
  return text;
}

// Dark text on a light fill, white on a dark one (fill as "#rrggbb").
const char* TextColourOn(const std::string& fill) {
  const long rgb = std::strtol(fill.c_str() + 1, nullptr, 16);
  // Weighted by how bright each channel looks, scaled to 0..1. "#808080" comes to about 0.50 and
  // gets white text; kTrackColour comes to about 0.93 and gets dark text. The fill must be six hex
  // digits after '#', since a colour name would not parse.
  const double luminance =
      (0.299 * ((rgb >> 16) & 255) + 0.587 * ((rgb >> 8) & 255) + 0.114 * (rgb & 255)) / 255;
  return luminance < 0.6 ? "#ffffff" : kTextColour;
}

// A band of the timeline from start to end seconds, with its label inside
// when it fits.
void Band(SvgWriter& svg, const TimeAxis& axis, double top, double height, double start, double end,
          const std::string& cssClass, const SvgAttributes& data, const std::string& fill,
          const std::string& label) {
  // The width is the difference of two mapped times, so a band ends exactly where the next one
  // starts.
  const double x = axis.X(start), width = axis.X(end) - x;
  SvgAttributes attributes = {
      {"class", cssClass}, {"data-start", Seconds4(start)}, {"data-end", Seconds4(end)}};
  attributes.insert(attributes.end(), data.begin(), data.end());
  attributes.insert(attributes.end(), {{"x", SvgNumber(x)},
                                       {"y", SvgNumber(top)},
                                       {"width", SvgNumber(width)},
                                       {"height", SvgNumber(height)},
                                       {"fill", fill}});
  // A narrow band has no room for its label: a viewer shows it on hover.
  char span[64];
  std::snprintf(span, sizeof span, " (%.2f\xE2\x80\x93%.2f s)", start, end);
  // Opened and closed instead of written as one element, because the title has to be a child of
  // the rectangle it describes.
  svg.Open("rect", attributes);
  svg.TextElement("title", {}, label + span);
  svg.Close();
  // Leaves 4 pixels free on each side of the text.
  if (!label.empty() && TextWidth(label, kLabelSize) + 8 < width)
    svg.TextElement("text",
                    {{"class", cssClass + "-label"},
                     {"x", SvgNumber(x + width / 2)},
                     {"y", SvgNumber(top + height / 2 + 4)},
                     {"text-anchor", "middle"},
                     {"font-size", SvgNumber(kLabelSize)},
                     {"fill", TextColourOn(fill)}},
                    label);
}

// The master volume over time as the game sets it: SetMusicVolume, 0 while
// the window is minimised, the set volume again from a restore.
std::vector<std::pair<double, int32_t>> MasterVolumeSteps(const PlotRecord& record) {
  struct Change {
    double time;
    int kind;  // 0 volume set, 1 minimised, 2 restored
    int32_t value;
  };
  // Window changes carry no volume of their own; their value of 0 is not read.
  std::vector<Change> changes;
  for (const TimedValue& set : record.musicVolume) changes.push_back({set.time, 0, set.value});
  for (const TimedValue& window : record.minimised)
    changes.push_back({window.time, window.value != 0 ? 1 : 2, 0});
  // The sort is stable, so at equal times volume settings stay ahead of window changes, in the
  // order they were added above. A volume set in the same frame as a minimise therefore ends at 0.
  std::stable_sort(changes.begin(), changes.end(),
                   [](const Change& a, const Change& b) { return a.time < b.time; });
  std::vector<std::pair<double, int32_t>> steps;
  // Below 0 means that no volume has been set yet. Until the first setting no steps are written,
  // even if the window is minimised, so the line starts at that setting.
  int32_t set = -1;
  bool minimised = false;
  for (const Change& change : changes) {
    if (change.kind == 0) set = std::clamp<int32_t>(change.value, 0, 10000);
    if (change.kind == 1) minimised = true;
    if (change.kind == 2) minimised = false;
    if (set < 0) continue;
    // Setting the volume while minimised is heard at once.
    const int32_t value = minimised && change.kind != 0 ? 0 : set;
    // Set to 8000 at 1 s, minimised at 2 s, set to 5000 at 3 s and restored at 4 s gives 8000, 0,
    // 5000 and 5000 again.
    steps.push_back({change.time, value});
  }
  return steps;
}

// Turns values that hold until the next step into a staircase. Each step is a time in seconds and
// a height already in pixels. The steps (0, a) and (2, b) with an end of 5 become (0, a), (2, a),
// (2, b), (5, b): the extra corner at the old height makes the jump upright instead of slanted. No
// steps give an empty string.
std::string StepPoints(const std::vector<std::pair<double, double>>& steps, double end,
                       const TimeAxis& axis) {
  std::string points;
  for (size_t i = 0; i < steps.size(); ++i) {
    const double x = axis.X(steps[i].first);
    if (i > 0) points += SvgNumber(x) + "," + SvgNumber(steps[i - 1].second) + " ";
    points += SvgNumber(x) + "," + SvgNumber(steps[i].second) + " ";
  }
  if (!steps.empty()) points += SvgNumber(axis.X(end)) + "," + SvgNumber(steps.back().second);
  return points;
}

// The line is drawn for an empty label too; the level panel uses that for its unnumbered lines.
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

void PanelFrame(SvgWriter& svg, const TimeAxis& axis, double top, double height) {
  svg.Element("rect", {{"x", SvgNumber(axis.left)},
                       {"y", SvgNumber(top)},
                       {"width", SvgNumber(axis.right - axis.left)},
                       {"height", SvgNumber(height)},
                       {"fill", "none"},
                       {"stroke", kFrameColour}});
}

// The text stands at 0,0 and is moved by the transform, so it turns about its own middle and reads
// upward beside the panel.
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

// Draws the rows from top to bottom, with y as the running top of the next one, and returns the y
// below the axis title. Rows without data take no room. The minimised spans and the effect lines
// cross many rows, so they come after the panels, once the lower edge is known.
double DrawTimeline(SvgWriter& svg, const PlotRecord& record, const std::vector<int>& heaviest,
                    const HeardLevels& heard, const TimeAxis& axis, double top) {
  const double seconds = record.Seconds();
  // The per-frame lists are used only when they have exactly this length, because the rows below
  // read them by frame number without further checks.
  const size_t frames = static_cast<size_t>(record.frameCount);
  svg.Open("g",
           {{"id", "timeline"},
            {"data-x-at-zero", SvgNumber(axis.left)},
            {"data-pixels-per-second", std::to_string((axis.right - axis.left) / axis.seconds)}});
  double y = top;
  // The minimised spans start here and cover each row that follows.
  const double bandsTop = y;

  // The time grid behind everything.
  const double step = NiceStep(45 / ((axis.right - axis.left) / axis.seconds));
  // The step comes from the time 45 pixels stand for: 900 pixels for 30 seconds make 30 pixels a
  // second, so NiceStep gets 1.5. Both panels and the time axis use these same ticks, so their
  // lines stand above one another.
  std::vector<double> ticks;
  // The small allowance keeps a tick at the very end, which rounding in the sum could otherwise
  // push past it.
  for (double t = 0; t <= seconds + 1e-9; t += step) ticks.push_back(t);

  if (record.controllerReported && record.frames.size() == frames) {
    RowLabel(svg, axis, y, kBandHeight, "controller state");
    svg.Open("g", {{"id", "state-bands"}});
    for (const auto& run :
         Runs<std::string>(frames, [&](size_t f) { return record.frames[f].state; }))
      Band(svg, axis, y, kBandHeight, FrameTime(run.first), FrameTime(run.end), "state-band",
           {{"data-state", run.value}}, StateColour(run.value), run.value);
    svg.Close();
    y += kBandHeight + kRowGap;
  }

  // The track: the controller's current one, or what PlayMusic plays.
  RowLabel(svg, axis, y, kBandHeight, "track");
  svg.Open("g", {{"id", "track-bands"}});
  if (record.controllerReported && record.frames.size() == frames) {
    // Tinted with the colour of the zone the controller plays it for.
    using TrackOfZone = std::pair<std::string, int>;
    // A run ends when the track or its zone changes, so one track played on for another zone gives
    // two bands in two colours. Frames without a track leave a gap, and data-zone is 0 when no
    // zone is known.
    for (const auto& run : Runs<TrackOfZone>(frames, [&](size_t f) {
           return TrackOfZone{record.frames[f].track, record.frames[f].currentZone};
         }))
      if (!run.value.first.empty())
        Band(svg, axis, y, kBandHeight, FrameTime(run.first), FrameTime(run.end), "track-band",
             {{"data-track", run.value.first}, {"data-zone", std::to_string(run.value.second + 1)}},
             run.value.second >= 0 ? Lighter(ZoneColour(run.value.second)) : kTrackColour,
             run.value.first);
  } else {
    // Without the controller's reports a band lasts until the next music event or the end of the
    // run. A at 0 s, a stop at 5 s and B at 7 s in a run of 10 s give A from 0 to 5 and B from 7
    // to 10. The length of the music file plays no part here.
    for (size_t i = 0; i < record.music.size(); ++i) {
      if (record.music[i].name.empty()) continue;
      const double end = i + 1 < record.music.size() ? record.music[i + 1].time : seconds;
      Band(svg, axis, y, kBandHeight, record.music[i].time, end, "track-band",
           {{"data-track", record.music[i].name}}, kTrackColour, record.music[i].name);
    }
  }
  svg.Close();
  y += kBandHeight + kRowGap;

  if (!record.zones.empty() && heaviest.size() == frames) {
    RowLabel(svg, axis, y, kBandHeight, "listener's zone");
    svg.Open("g", {{"id", "zone-bands"}});
    // Frames outside all zones have a negative value and leave a gap.
    for (const auto& run : Runs<int>(frames, [&](size_t f) { return heaviest[f]; }))
      if (run.value >= 0)
        Band(svg, axis, y, kBandHeight, FrameTime(run.first), FrameTime(run.end), "zone-band",
             {{"data-zone", std::to_string(run.value + 1)}}, ZoneColour(run.value),
             ZoneName(run.value));
    svg.Close();
    y += kBandHeight + kRowGap;
  }

  // Effects and the window.
  const double eventsTop = y;
  // Only the background is drawn now. Markers and labels follow after the panels, so that the
  // effect lines can run down to the lower edge.
  if (!record.effects.empty() || !record.minimised.empty()) {
    RowLabel(svg, axis, y, kEventsHeight, record.minimised.empty() ? "effects" : "effects, window");
    svg.Element("rect", {{"x", SvgNumber(axis.left)},
                         {"y", SvgNumber(y)},
                         {"width", SvgNumber(axis.right - axis.left)},
                         {"height", SvgNumber(kEventsHeight)},
                         {"fill", "#fafafa"}});
    y += kEventsHeight;
  }
  y += kPanelGap;

  // Volumes.
  const double volumeTop = y;
  // The attributes turn a height back into a volume: (data-y-at-zero - y) / data-pixels-per-step,
  // where one step is 120 / 10000 = 0.012 pixels.
  svg.Open("g", {{"id", "volume-panel"},
                 {"data-y-at-zero", SvgNumber(volumeTop + kVolumeHeight)},
                 {"data-pixels-per-step", std::to_string(kVolumeHeight / 10000)}});
  VerticalTitle(svg, axis.left - 50, volumeTop, kVolumeHeight,
                "volume (0\xE2\x80\x93"
                "10000)");
  // Full volume is at the top edge: 2500 lands 90 pixels below it and 0 at 120, the bottom.
  auto volumeY = [&](double volume) { return volumeTop + kVolumeHeight * (1 - volume / 10000); };
  for (int v = 0; v <= 10000; v += 2500) HorizontalGrid(svg, axis, volumeY(v), std::to_string(v));
  for (const double t : ticks)
    svg.Element("line", {{"x1", SvgNumber(axis.X(t))},
                         {"y1", SvgNumber(volumeTop)},
                         {"x2", SvgNumber(axis.X(t))},
                         {"y2", SvgNumber(volumeTop + kVolumeHeight)},
                         {"stroke", kGridColour}});
  // Heights go in as pixels, which is what StepPoints expects.
  std::vector<std::pair<double, double>> master;
  for (const auto& step : MasterVolumeSteps(record))
    master.push_back({step.first, volumeY(step.second)});
  svg.Element("polyline", {{"class", "master-volume"},
                           {"points", StepPoints(master, seconds, axis)},
                           {"fill", "none"},
                           {"stroke", kMasterColour},
                           {"stroke-width", "2"},
                           {"stroke-dasharray", "6 3"}});
  if (record.controllerReported && record.frames.size() == frames) {
    std::vector<std::pair<double, double>> fade;
    // Keeps only the frames where the fade volume changes. The check for an empty list takes the
    // first frame and, by coming first, also keeps f - 1 from being read at frame 0.
    for (size_t f = 0; f < frames; ++f)
      if (fade.empty() || record.frames[f].fadeVolume != record.frames[f - 1].fadeVolume)
        fade.push_back({FrameTime(f), volumeY(record.frames[f].fadeVolume)});
    svg.Element("polyline", {{"class", "fade-volume"},
                             {"points", StepPoints(fade, seconds, axis)},
                             {"fill", "none"},
                             {"stroke", kFadeColour},
                             {"stroke-width", "2"}});
  }
  PanelFrame(svg, axis, volumeTop, kVolumeHeight);
  svg.Close();
  y += kVolumeHeight + kPanelGap;

  // What was heard.
  const double levelTop = y;
  // 170 pixels for 90 dB, about 1.89 per dB.
  const double pixelsPerDb = kLevelHeight / (kLevelTopDb - kLevelBottomDb);
  // Clamped, so silence and anything else below -90 dB lies on the bottom line instead of leaving
  // the panel. A level of -30 dB is about 57 pixels below the top.
  auto levelY = [&](double db) {
    return levelTop + (kLevelTopDb - std::clamp(db, kLevelBottomDb, kLevelTopDb)) * pixelsPerDb;
  };
  svg.Open("g", {{"id", "level-panel"},
                 {"data-y-at-0-dbfs", SvgNumber(levelTop)},
                 {"data-pixels-per-db", std::to_string(pixelsPerDb)},
                 {"data-lowest-dbfs", SvgNumber(kLevelBottomDb)}});
  VerticalTitle(svg, axis.left - 50, levelTop, kLevelHeight, "level heard (dBFS)");
  // A line for each 10 dB, with a number at every 20. The lowest one is marked as "at most"
  // because the clamped levels gather there.
  for (int db = 0; db >= kLevelBottomDb; db -= 10)
    HorizontalGrid(svg, axis, levelY(db),
                   db == kLevelBottomDb ? "\xE2\x89\xA4 " + std::to_string(db)  // at most
                   : db % 20 == 0       ? std::to_string(db)
                                        : "");
  for (const double t : ticks)
    svg.Element("line", {{"x1", SvgNumber(axis.X(t))},
                         {"y1", SvgNumber(levelTop)},
                         {"x2", SvgNumber(axis.X(t))},
                         {"y2", SvgNumber(levelTop + kLevelHeight)},
                         {"stroke", kGridColour}});
  static const char* const kChannelNames[] = {"left", "right"};
  static const char* const kChannelColours[] = {kLeftColour, kRightColour};
  // Limited to the two names and colours above. A render with one channel draws just the first,
  // named left.
  for (size_t channel = 0; channel < heard.dbfs.size() && channel < 2; ++channel) {
    std::string points;
    const std::vector<double>& levels = heard.dbfs[channel];
    // A level covers a whole frame, so it is drawn at the frame's middle: frame 0 at 0.5 / 60,
    // about 0.008 s.
    for (size_t f = 0; f < levels.size(); ++f)
      points += SvgNumber(axis.X((static_cast<double>(f) + 0.5) / 60)) + "," +
                SvgNumber(levelY(levels[f])) + " ";
    svg.Element("polyline", {{"class", "level"},
                             {"data-channel", kChannelNames[channel]},
                             {"points", points},
                             {"fill", "none"},
                             {"stroke", kChannelColours[channel]},
                             {"stroke-width", "1.3"},
                             {"stroke-opacity", channel == 0 ? "0.9" : "0.75"},
                             {"stroke-linejoin", "round"}});
  }
  PanelFrame(svg, axis, levelTop, kLevelHeight);
  svg.Close();
  y += kLevelHeight;
  // Fixed here because the spans, the effect lines and the time axis all refer to it.
  const double bottom = y;

  // Minimised spans over every row, and effect starts down to the level.
  LabelPlacer placer(Box{axis.left, eventsTop, axis.right + 20, eventsTop + kEventsHeight});
  // Labels are gathered while the spans and effects are drawn and written afterwards, so that no
  // line crosses a text.
  struct Label {
    std::string text;
    PlacedLabel at;
  };
  std::vector<Label> labels;
  svg.Open("g", {{"id", "window-spans"}});
  // One rectangle per stretch of being minimised. Entries of minimised at 2 s and 3 s and restored
  // at 5 s give one span from 2 to 5: the loop at the end of the body skips the repeated entry,
  // which would otherwise darken the picture twice.
  for (size_t i = 0; i < record.minimised.size(); ++i) {
    if (record.minimised[i].value == 0) continue;
    // Stays the end of the run when no restore follows.
    double end = seconds;
    for (size_t j = i + 1; j < record.minimised.size(); ++j)
      if (record.minimised[j].value == 0) {
        end = record.minimised[j].time;
        break;
      }
    const double start = record.minimised[i].time;
    // At least one pixel wide, so a window minimised and restored within the same frame still
    // shows.
    svg.Element("rect", {{"class", "minimised"},
                         {"data-start", Seconds4(start)},
                         {"data-end", Seconds4(end)},
                         {"x", SvgNumber(axis.X(start))},
                         {"y", SvgNumber(bandsTop)},
                         {"width", SvgNumber(std::max(axis.X(end) - axis.X(start), 1.0))},
                         {"height", SvgNumber(bottom - bandsTop)},
                         {"fill", kMinimisedColour},
                         {"fill-opacity", "0.18"}});
    const double middle = (axis.X(start) + axis.X(end)) / 2;
    PlacedLabel at;
    // Tried in the middle of the span, then before and after it. If none has room, the span stays
    // without a label.
    if (placer.Place({"minimised"}, kLabelSize,
                     {{middle, eventsTop + kEventsHeight - 8, Anchor::kMiddle, {}},
                      {axis.X(start) - 4, eventsTop + kEventsHeight - 8, Anchor::kEnd, {}},
                      {axis.X(end) + 4, eventsTop + kEventsHeight - 8, Anchor::kStart, {}}},
                     at))
      labels.push_back({"minimised", at});
    while (i + 1 < record.minimised.size() && record.minimised[i + 1].value != 0) ++i;
  }
  svg.Close();

  svg.Open("g", {{"id", "effects"}});
  // The first of two passes: it draws every line and marker and takes the markers' room. Labels
  // wait for the second pass, so that they also keep clear of the markers of later effects.
  for (const TimedName& effect : record.effects) {
    const double x = axis.X(effect.time);
    svg.Element("line", {{"class", "effect-line"},
                         {"x1", SvgNumber(x)},
                         {"y1", SvgNumber(eventsTop + 10)},
                         {"x2", SvgNumber(x)},
                         {"y2", SvgNumber(bottom)},
                         {"stroke", kEffectColour},
                         {"stroke-width", "0.8"},
                         {"stroke-dasharray", "2 3"}});
    // A triangle pointing down at the effect's time: 10 pixels wide at the top, with its tip 8
    // pixels lower. The box taken from the placer below has the same corners.
    svg.Open("path",
             {{"class", "effect"},
              {"data-time", Seconds4(effect.time)},
              {"data-name", effect.name},
              {"d", "M" + SvgNumber(x - 5) + "," + SvgNumber(eventsTop + 3) + " h10 l-5,8 z"},
              {"fill", kEffectColour}});
    char when[32];
    std::snprintf(when, sizeof when, " at %.2f s", effect.time);
    svg.TextElement("title", {}, effect.name + when);
    svg.Close();
    placer.Take(Box{x - 5, eventsTop + 3, x + 5, eventsTop + 11});
  }
  for (const TimedName& effect : record.effects) {
    const double x = axis.X(effect.time);
    PlacedLabel at;
    // Two rows to the right of the marker, then two to the left, for effects close together or
    // near the end. A name that finds no room can still be read from the marker's title.
    if (placer.Place({effect.name}, kLabelSize,
                     {{x + 8, eventsTop + 13, Anchor::kStart, {}},
                      {x + 8, eventsTop + 28, Anchor::kStart, {}},
                      {x - 8, eventsTop + 13, Anchor::kEnd, {}},
                      {x - 8, eventsTop + 28, Anchor::kEnd, {}}},
                     at))
      labels.push_back({effect.name, at});
  }
  svg.Close();
  for (const Label& label : labels)
    DrawLabel(svg, {label.text}, label.at.x, label.at.y, label.at.anchor, kLabelSize,
              "event-label");

  // The time axis.
  svg.Open("g",
           {{"id", "time-axis"}, {"font-size", SvgNumber(kAxisSize)}, {"fill", kMutedTextColour}});
  // Short strokes under the level panel at the times of its grid lines.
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
  svg.Close();  // timeline
  // Leaves room for the axis title, whose baseline is 31 pixels below the panels.
  return bottom + 36;
}

}  // namespace ksound_play
