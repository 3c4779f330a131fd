// The timeline's rows of bands: the controller's state, its track and the
// heaviest zone holding the listener, and the row of the effects and the
// window under them.
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "plot_timeline_parts.h"

namespace ksound_play {
namespace {

constexpr const char* kTrackColour = "#e8edf4";

// A run of frames [first, end) with one value.
template <typename Value>
struct Run {
  size_t first;
  size_t end;
  Value value;
};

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

// Dark text on a light fill, white on a dark one (fill as "#rrggbb").
const char* TextColourOn(const std::string& fill) {
  const long rgb = std::strtol(fill.c_str() + 1, nullptr, 16);
  const double red = static_cast<double>((rgb >> 16) & 255);
  const double green = static_cast<double>((rgb >> 8) & 255);
  const double blue = static_cast<double>(rgb & 255);
  const double luminance = (0.299 * red + 0.587 * green + 0.114 * blue) / 255;
  return luminance < 0.6 ? "#ffffff" : kTextColour;
}

// A band of the timeline from start to end seconds, with its label inside
// when it fits; false when it does not.
bool Band(SvgWriter& svg, const TimeAxis& axis, double top, double start, double end,
          const std::string& cssClass, const SvgAttributes& data, const std::string& fill,
          const std::string& label) {
  const double x = axis.X(start), width = axis.X(end) - x;
  SvgAttributes attributes = {
      {"class", cssClass}, {"data-start", Seconds4(start)}, {"data-end", Seconds4(end)}};
  attributes.insert(attributes.end(), data.begin(), data.end());
  attributes.insert(attributes.end(), {{"x", SvgNumber(x)},
                                       {"y", SvgNumber(top)},
                                       {"width", SvgNumber(width)},
                                       {"height", SvgNumber(kBandHeight)},
                                       {"fill", fill}});
  char span[64];
  std::snprintf(span, sizeof span, " (%.2f\xE2\x80\x93%.2f s)", start, end);
  svg.Open("rect", attributes);
  svg.TextElement("title", {}, label + span);
  svg.Close();
  if (label.empty() || TextWidth(label, kLabelSize) + 8 >= width) return false;
  const double labelX = x + width / 2, labelY = top + kBandHeight / 2 + 4;
  // Over a pattern, dark letters on a white outline.
  if (fill[0] != '#') {
    DrawLabel(svg, {label}, labelX, labelY, Anchor::kMiddle, kLabelSize, cssClass + "-label");
    return true;
  }
  svg.TextElement("text",
                  {{"class", cssClass + "-label"},
                   {"x", SvgNumber(labelX)},
                   {"y", SvgNumber(labelY)},
                   {"text-anchor", "middle"},
                   {"font-size", SvgNumber(kLabelSize)},
                   {"fill", TextColourOn(fill)}},
                  label);
  return true;
}

// A track whose name did not fit in its band.
struct TrackName {
  std::string name;
  double start = 0;
  double end = 0;
};

// The controller's current track, tinted with the colour of the zone it
// plays it for; a track that follows another of its zone at once takes the
// other shade, so that the two stand apart.
void DrawReportedTracks(SvgWriter& svg, const PlotRecord& record, const TimeAxis& axis, double top,
                        std::vector<TrackName>& misfits) {
  using TrackOfZone = std::pair<std::string, int>;
  size_t lastEnd = 0;
  int lastZone = -2;
  bool secondShade = false;
  for (const auto& run : Runs<TrackOfZone>(record.frames.size(), [&](size_t f) {
         return TrackOfZone{record.frames[f].track, record.frames[f].currentZone};
       })) {
    if (run.value.first.empty()) continue;
    const int zone = run.value.second;
    secondShade = zone == lastZone && run.first == lastEnd ? !secondShade : false;
    lastZone = zone;
    lastEnd = run.end;
    const double start = FrameTime(run.first), end = FrameTime(run.end);
    if (!Band(svg, axis, top, start, end, "track-band",
              {{"data-track", run.value.first}, {"data-zone", std::to_string(zone + 1)}},
              zone >= 0 ? TrackTint(zone, secondShade) : kTrackColour, run.value.first))
      misfits.push_back({run.value.first, start, end});
  }
}

// What PlayMusic plays, from each call to the next.
void DrawPlayedMusic(SvgWriter& svg, const PlotRecord& record, const TimeAxis& axis, double top,
                     std::vector<TrackName>& misfits) {
  for (size_t i = 0; i < record.music.size(); ++i) {
    if (record.music[i].name.empty()) continue;
    const double end = i + 1 < record.music.size() ? record.music[i + 1].time : record.Seconds();
    if (!Band(svg, axis, top, record.music[i].time, end, "track-band",
              {{"data-track", record.music[i].name}}, kTrackColour, record.music[i].name))
      misfits.push_back({record.music[i].name, record.music[i].time, end});
  }
}

// The names of the tracks too short for them, in a strip under the row;
// returns its bottom. What finds no room there is listed.
double PlaceTrackNames(SvgWriter& svg, const std::vector<TrackName>& misfits, const TimeAxis& axis,
                       double top, UnplacedLabels& unplaced) {
  constexpr double kNamesHeight = 16;
  const double baseline = top + 12;
  LabelPlacer placer(Box{axis.left, top, axis.right + 20, top + kNamesHeight});
  svg.Open("g", {{"id", "track-names"}});
  for (const TrackName& track : misfits) {
    const double start = axis.X(track.start), end = axis.X(track.end);
    PlacedLabel at;
    if (placer.Place({track.name}, kLabelSize,
                     {{(start + end) / 2, baseline, Anchor::kMiddle, {}},
                      {start, baseline, Anchor::kStart, {}},
                      {end, baseline, Anchor::kEnd, {}}},
                     at)) {
      DrawLabel(svg, {track.name}, at.x, at.y, at.anchor, kLabelSize, "track-name");
      continue;
    }
    char span[64];
    std::snprintf(span, sizeof span, ", %.2f\xE2\x80\x93%.2f s", track.start, track.end);
    unplaced.push_back("track " + track.name + span);
  }
  svg.Close();
  return top + kNamesHeight;
}

}  // namespace

double DrawStateRow(SvgWriter& svg, const PlotRecord& record, const TimeAxis& axis, double top) {
  if (!HasControllerFrames(record)) return top;
  RowLabel(svg, axis, top, kBandHeight, "controller state");
  svg.Open("g", {{"id", "state-bands"}});
  for (const auto& run :
       Runs<std::string>(record.frames.size(), [&](size_t f) { return record.frames[f].state; }))
    Band(svg, axis, top, FrameTime(run.first), FrameTime(run.end), "state-band",
         {{"data-state", run.value}}, StateColour(run.value), run.value);
  svg.Close();
  return top + kBandHeight + kRowGap;
}

double DrawTrackRow(SvgWriter& svg, const PlotRecord& record, const TimeAxis& axis, double top,
                    UnplacedLabels& unplaced) {
  RowLabel(svg, axis, top, kBandHeight, "track");
  svg.Open("g", {{"id", "track-bands"}});
  std::vector<TrackName> misfits;
  if (HasControllerFrames(record))
    DrawReportedTracks(svg, record, axis, top, misfits);
  else
    DrawPlayedMusic(svg, record, axis, top, misfits);
  svg.Close();
  double bottom = top + kBandHeight;
  if (!misfits.empty()) bottom = PlaceTrackNames(svg, misfits, axis, bottom + 1, unplaced);
  return bottom + kRowGap;
}

double DrawZoneRow(SvgWriter& svg, const PlotRecord& record, const std::vector<int>& heaviest,
                   const TimeAxis& axis, double top) {
  if (record.zones.empty() || heaviest.size() != record.frameCount) return top;
  RowLabel(svg, axis, top, kBandHeight, "listener's zone");
  svg.Open("g", {{"id", "zone-bands"}});
  for (const auto& run : Runs<int>(heaviest.size(), [&](size_t f) { return heaviest[f]; }))
    if (run.value >= 0)
      Band(svg, axis, top, FrameTime(run.first), FrameTime(run.end), "zone-band",
           {{"data-zone", std::to_string(run.value + 1)}}, ZoneFill(run.value),
           ZoneName(run.value));
  svg.Close();
  return top + kBandHeight + kRowGap;
}

double DrawEventsRow(SvgWriter& svg, const PlotRecord& record, const TimeAxis& axis, double top) {
  if (record.effects.empty() && record.minimised.empty()) return top;
  RowLabel(svg, axis, top, kEventsHeight, record.minimised.empty() ? "effects" : "effects, window");
  svg.Element("rect", {{"x", SvgNumber(axis.left)},
                       {"y", SvgNumber(top)},
                       {"width", SvgNumber(axis.right - axis.left)},
                       {"height", SvgNumber(kEventsHeight)},
                       {"fill", "#fafafa"}});
  return top + kEventsHeight;
}

}  // namespace ksound_play
