// What happened at moments of the run, drawn across the timeline's rows: the
// spans the window was minimised, and the effects played, with their names
// placed in the events row where they fit and listed where they do not. A
// play the library did not make heard is drawn hollow and named so.
#include <algorithm>
#include <cstdio>

#include "plot_timeline_parts.h"

namespace ksound_play {
namespace {

struct EventLabel {
  std::string text;
  PlacedLabel at;
};

// Where a minimised span ends: the restore after it, or the end of the run.
double RestoredAt(const PlotRecord& record, size_t minimised) {
  for (size_t j = minimised + 1; j < record.minimised.size(); ++j)
    if (record.minimised[j].value == 0) return record.minimised[j].time;
  return record.Seconds();
}

std::string Span(double start, double end) {
  char text[64];
  std::snprintf(text, sizeof text, "%.2f\xE2\x80\x93%.2f s", start, end);
  return text;
}

void DrawMinimisedSpans(SvgWriter& svg, const PlotRecord& record, const TimeAxis& axis,
                        const TimelineSpan& span, LabelPlacer& placer,
                        std::vector<EventLabel>& labels, UnplacedLabels& unplaced) {
  const double labelY = span.eventsTop + kEventsHeight - 8;
  svg.Open("g", {{"id", "window-spans"}});
  for (size_t i = 0; i < record.minimised.size(); ++i) {
    if (record.minimised[i].value == 0) continue;
    const double start = record.minimised[i].time;
    const double end = RestoredAt(record, i);
    svg.Element("rect", {{"class", "minimised"},
                         {"data-start", Seconds4(start)},
                         {"data-end", Seconds4(end)},
                         {"x", SvgNumber(axis.X(start))},
                         {"y", SvgNumber(span.top)},
                         {"width", SvgNumber(std::max(axis.X(end) - axis.X(start), 1.0))},
                         {"height", SvgNumber(span.bottom - span.top)},
                         {"fill", kMinimisedColour},
                         {"fill-opacity", "0.18"}});
    const double middle = (axis.X(start) + axis.X(end)) / 2;
    PlacedLabel at;
    if (placer.Place({"minimised"}, kLabelSize,
                     {{middle, labelY, Anchor::kMiddle, {}},
                      {axis.X(start) - 4, labelY, Anchor::kEnd, {}},
                      {axis.X(end) + 4, labelY, Anchor::kStart, {}}},
                     at))
      labels.push_back({"minimised", at});
    else
      unplaced.push_back("the window minimised " + Span(start, end));
    // A second minimise before the restore is the same span.
    while (i + 1 < record.minimised.size() && record.minimised[i + 1].value != 0) ++i;
  }
  svg.Close();
}

// Each play as a triangle in the events row and a line down to the level;
// hollow when it was not heard.
void DrawEffectMarks(SvgWriter& svg, const PlotRecord& record, const TimeAxis& axis,
                     const TimelineSpan& span, LabelPlacer& placer) {
  const double top = span.eventsTop;
  for (const EffectPlay& effect : record.effects) {
    const double x = axis.X(effect.time);
    svg.Element("line", {{"class", "effect-line"},
                         {"x1", SvgNumber(x)},
                         {"y1", SvgNumber(top + 10)},
                         {"x2", SvgNumber(x)},
                         {"y2", SvgNumber(span.bottom)},
                         {"stroke", kEffectColour},
                         {"stroke-width", "0.8"},
                         {"stroke-dasharray", effect.heard ? "2 3" : "1 5"}});
    SvgAttributes mark = {{"class", "effect"},
                          {"data-time", Seconds4(effect.time)},
                          {"data-name", effect.name},
                          {"data-heard", effect.heard ? "yes" : "no"},
                          {"d", "M" + SvgNumber(x - 5) + "," + SvgNumber(top + 3) + " h10 l-5,8 z"},
                          {"fill", effect.heard ? kEffectColour : "#ffffff"}};
    if (!effect.heard)
      mark.insert(mark.end(), {{"stroke", kEffectColour}, {"stroke-width", "1.2"}});
    svg.Open("path", mark);
    char when[32];
    std::snprintf(when, sizeof when, " at %.2f s", effect.time);
    svg.TextElement(
        "title", {},
        effect.name + when + (effect.heard ? "" : ", not heard: " + effect.notHeardBecause));
    svg.Close();
    placer.Take(Box{x - 5, top + 3, x + 5, top + 11});
  }
}

// The effects' names beside their marks, where they find room.
void PlaceEffectNames(const PlotRecord& record, const TimeAxis& axis, const TimelineSpan& span,
                      LabelPlacer& placer, std::vector<EventLabel>& labels,
                      UnplacedLabels& unplaced) {
  const double top = span.eventsTop;
  for (const EffectPlay& effect : record.effects) {
    const double x = axis.X(effect.time);
    const std::string name = effect.heard ? effect.name : effect.name + ", not heard";
    PlacedLabel at;
    if (placer.Place({name}, kLabelSize,
                     {{x + 8, top + 13, Anchor::kStart, {}},
                      {x + 8, top + 28, Anchor::kStart, {}},
                      {x - 8, top + 13, Anchor::kEnd, {}},
                      {x - 8, top + 28, Anchor::kEnd, {}}},
                     at)) {
      labels.push_back({name, at});
      continue;
    }
    char when[32];
    std::snprintf(when, sizeof when, " at %.2f s", effect.time);
    unplaced.push_back("effect " + effect.name + when +
                       (effect.heard ? "" : ", not heard: " + effect.notHeardBecause));
  }
}

}  // namespace

void DrawWindowAndEffects(SvgWriter& svg, const PlotRecord& record, const TimeAxis& axis,
                          const TimelineSpan& span, UnplacedLabels& unplaced) {
  LabelPlacer placer(
      Box{axis.left, span.eventsTop, axis.right + 20, span.eventsTop + kEventsHeight});
  std::vector<EventLabel> labels;
  DrawMinimisedSpans(svg, record, axis, span, placer, labels, unplaced);
  svg.Open("g", {{"id", "effects"}});
  DrawEffectMarks(svg, record, axis, span, placer);
  PlaceEffectNames(record, axis, span, placer, labels, unplaced);
  svg.Close();
  for (const EventLabel& label : labels)
    DrawLabel(svg, {label.text}, label.at.x, label.at.y, label.at.anchor, kLabelSize,
              "event-label");
}

}  // namespace ksound_play
