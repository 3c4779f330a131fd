// The legend: what each colour, line and mark of the picture stands for,
// every zone with its playlist and fill among them. Entries take one of two
// columns, or both when their text is wider, broken into lines when wider
// still, so that no text runs into another.
#include <algorithm>
#include <functional>
#include <set>

#include "plot_drawing.h"

namespace ksound_play {
namespace {

constexpr double kLegendRow = 17;
constexpr double kLineStep = 1.25 * kLabelSize;  // between lines of one entry
constexpr double kPadding = 10;
constexpr double kSymbolRoom = 28;  // from an entry's left to its text
constexpr double kColumnGap = 8;

// The kind picks the shape DrawLegendSymbol draws, and fill is its colour: the stroke of lines and
// of the hollow triangle, the inside of the rest. kMarker alone is drawn in kPathColour whatever
// fill holds.
struct LegendEntry {
  enum Kind { kSwatch, kLine, kDashedLine, kMarker, kDiamond, kTriangle, kHollowTriangle, kSpan };
  Kind kind;
  std::string fill;
  std::string text;
};

// Draws the symbol within 22 pixels from x. y is the baseline of the entry's first line of text,
// not the symbol's middle, so one LayOut cell serves both.
void DrawLegendSymbol(SvgWriter& svg, const LegendEntry& entry, double x, double y) {
  const double middle = y - 4;
  switch (entry.kind) {
    case LegendEntry::kSwatch:
    case LegendEntry::kSpan:
      svg.Element("rect", {{"x", SvgNumber(x)},
                           {"y", SvgNumber(middle - 6)},
                           {"width", "22"},
                           {"height", "12"},
                           {"fill", entry.fill},
                           {"fill-opacity", entry.kind == LegendEntry::kSpan ? "0.3" : "1"},
                           {"stroke", kFrameColour},
                           {"stroke-width", "0.5"}});
      break;
    case LegendEntry::kLine:
    case LegendEntry::kDashedLine: {
      SvgAttributes line = {{"x1", SvgNumber(x)},      {"y1", SvgNumber(middle)},
                            {"x2", SvgNumber(x + 22)}, {"y2", SvgNumber(middle)},
                            {"stroke", entry.fill},    {"stroke-width", "2"}};
      if (entry.kind == LegendEntry::kDashedLine) line.push_back({"stroke-dasharray", "6 3"});
      svg.Element("line", line);
      break;
    }
    case LegendEntry::kMarker:
      // SVG paints in document order, so the line comes first and the white circle then covers its
      // middle.
      svg.Element("line", {{"x1", SvgNumber(x)},
                           {"y1", SvgNumber(middle)},
                           {"x2", SvgNumber(x + 22)},
                           {"y2", SvgNumber(middle)},
                           {"stroke", kPathColour},
                           {"stroke-width", "2"}});
      svg.Element("circle", {{"cx", SvgNumber(x + 11)},
                             {"cy", SvgNumber(middle)},
                             {"r", "3.5"},
                             {"fill", "#ffffff"},
                             {"stroke", kPathColour},
                             {"stroke-width", "1.5"}});
      break;
    case LegendEntry::kDiamond:
      // Relative steps from the top corner: for x = 0 and middle = 10 the corners are (11,4),
      // (17,10), (11,16) and (5,10), centred in the 22 pixels.
      svg.Element("path", {{"d", "M" + SvgNumber(x + 11) + "," + SvgNumber(middle - 6) +
                                     " l6,6 l-6,6 l-6,-6 z"},
                           {"fill", entry.fill}});
      break;
    case LegendEntry::kTriangle:
    case LegendEntry::kHollowTriangle: {
      SvgAttributes mark = {
          {"d", "M" + SvgNumber(x + 6) + "," + SvgNumber(middle - 5) + " h10 l-5,8 z"}};
      if (entry.kind == LegendEntry::kTriangle)
        mark.push_back({"fill", entry.fill});
      else
        mark.insert(mark.end(),
                    {{"fill", "#ffffff"}, {"stroke", entry.fill}, {"stroke-width", "1.2"}});
      svg.Element("path", mark);
      break;
    }
  }
}

// Entries come in the order they are shown, and those whose subject the record does not hold are
// left out. heaviest is read only to see whether neighbouring values differ.
std::vector<LegendEntry> LegendEntries(const PlotRecord& record, const std::vector<int>& heaviest) {
  std::vector<LegendEntry> entries;
  const bool controller = record.controllerReported;
  // The strings are arguments to StateColour and StateMeaning, so their spelling, "Stoping"
  // included, has to stay what those two know.
  if (controller)
    for (const char* state : {"Stop", "Starting", "Playing", "Stoping"})
      entries.push_back({LegendEntry::kSwatch, StateColour(state), StateMeaning(state)});
  for (size_t i = 0; i < record.zones.size(); ++i) {
    const int zone = static_cast<int>(i);
    const std::string note = ZoneFillNote(zone);
    entries.push_back({LegendEntry::kSwatch, ZoneFill(zone),
                       ZoneName(zone) + ": " + PlaylistText(record.zones[i]) +
                           (note.empty() ? "" : " (" + note + ")")});
  }
  if (controller) {
    entries.push_back({LegendEntry::kSwatch, "#dce5ee",
                       "track, in its zone's tint (one after another in two shades)"});
    entries.push_back({LegendEntry::kLine, kFadeColour, "fade volume (controller's report)"});
  }
  entries.push_back({LegendEntry::kDashedLine, kMasterColour,
                     controller ? "master volume as the game sets it" : "music volume as set"});
  entries.push_back({LegendEntry::kLine, kLeftColour, "level heard, left (RMS per 1/60 s)"});
  entries.push_back({LegendEntry::kLine, kRightColour, "level heard, right"});
  if (!record.listener.empty() && controller) {
    entries.push_back({LegendEntry::kMarker, kPathColour, "listener's walk, time marks"});
    // Finds the first two neighbours that differ: 1, 1, 2 gives the diamond its entry, while 1, 1,
    // 1, a single value or none gives end() and no entry.
    if (std::adjacent_find(heaviest.begin(), heaviest.end(), std::not_equal_to<int>()) !=
        heaviest.end())
      entries.push_back({LegendEntry::kDiamond, kChangeColour, "the heaviest zone changes"});
  }
  // A set, so that a reason shared by many effects is named once and the reasons come sorted,
  // whatever the order of the effects.
  std::set<std::string> notHeard;
  bool heard = false;
  for (const EffectPlay& effect : record.effects) {
    if (effect.heard)
      heard = true;
    else
      notHeard.insert(effect.notHeardBecause);
  }
  if (heard) entries.push_back({LegendEntry::kTriangle, kEffectColour, "effect started"});
  if (!notHeard.empty()) {
    std::string why;
    for (const std::string& reason : notHeard) why += (why.empty() ? "" : "; ") + reason;
    entries.push_back(
        {LegendEntry::kHollowTriangle, kEffectColour, "effect played but not heard: " + why});
  }
  if (!record.minimised.empty())
    entries.push_back({LegendEntry::kSpan, kMinimisedColour, "window minimised"});
  return entries;
}

// Text broken at its blanks into lines no wider than width (a word wider
// than that stands alone on its line).
std::vector<std::string> WrapText(const std::string& text, double width) {
  // Words gather in line until the next one would make it too wide. Text that is empty or all
  // blanks gives no lines at all.
  std::vector<std::string> lines;
  std::string line;
  size_t at = 0;
  while (at < text.size()) {
    size_t blank = text.find(' ', at);
    if (blank == std::string::npos) blank = text.size();
    const std::string word = text.substr(at, blank - at);
    std::string longer = line;
    if (!longer.empty()) longer += ' ';
    longer += word;
    // An empty line takes any word, however wide; without that test a word that is too wide would
    // first push an empty line.
    if (!line.empty() && TextWidth(longer, kLabelSize) > width) {
      lines.push_back(line);
      line = word;
    } else {
      line = longer;
    }
    at = blank + 1;
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

// entry points into the vector given to LayOut, which must outlive the cells and not change while
// they are used.
struct LegendCell {
  const LegendEntry* entry;
  std::vector<std::string> lines;
  double x;
  double y;  // the first line's baseline
};

// Entries in rows of two columns, an entry too wide for one across both:
// the cells and the height of the rows.
std::vector<LegendCell> LayOut(const std::vector<LegendEntry>& entries, double left, double top,
                               double& height) {
  // A narrow text gives up room for its symbol and for the gap to the next column; a wide one runs
  // to the right padding and needs no gap.
  const double columnWidth = (kLegendWidth - 2 * kPadding) / 2;
  const double narrowText = columnWidth - kSymbolRoom - kColumnGap;
  const double wideText = kLegendWidth - 2 * kPadding - kSymbolRoom;
  std::vector<LegendCell> cells;
  double rowTop = top;
  double rowHeight = 0;
  int column = 0;
  auto endRow = [&] {
    rowTop += rowHeight;
    rowHeight = 0;
    column = 0;
  };
  for (const LegendEntry& entry : entries) {
    const bool narrow = TextWidth(entry.text, kLabelSize) <= narrowText;
    // A wide entry cannot share a row, so a half-filled one is closed first and its right half
    // stays empty.
    if (!narrow && column == 1) endRow();
    const std::vector<std::string> lines =
        narrow ? std::vector<std::string>{entry.text} : WrapText(entry.text, wideText);
    cells.push_back({&entry, lines, left + kPadding + column * columnWidth, rowTop + 12});
    // The row is as high as its tallest entry: 17 for one line, 17 + 2 * kLineStep for three.
    // lines must hold at least one, as size() - 1 is unsigned.
    rowHeight = std::max(rowHeight, kLegendRow + kLineStep * static_cast<double>(lines.size() - 1));
    // Only a narrow entry in the left column leaves the row open. Three narrow entries and then a
    // wide one take three rows: two narrow, one narrow, the wide one.
    if (narrow && column == 0)
      column = 1;
    else
      endRow();
  }
  if (column == 1) endRow();
  height = rowTop - top;
  return cells;
}

}  // namespace

// Draws the legend with its frame's top left corner at (left, top) and returns the y below it, the
// note's 20 pixels included when there is one.
double DrawLegend(SvgWriter& svg, const PlotRecord& record, const std::vector<int>& heaviest,
                  double left, double top) {
  const std::vector<LegendEntry> entries = LegendEntries(record, heaviest);
  double rows = 0;
  // Laid out before anything is drawn: the frame must be written first to lie under the text, yet
  // its height depends on the rows. Two rows of single lines give 24 for the heading + 34 + 6 =
  // 64.
  const std::vector<LegendCell> cells = LayOut(entries, left, top + 24, rows);
  const double height = 24 + rows + 6;
  svg.Open("g", {{"id", "legend"}, {"font-size", SvgNumber(kLabelSize)}, {"fill", kTextColour}});
  svg.Element("rect", {{"x", SvgNumber(left)},
                       {"y", SvgNumber(top)},
                       {"width", SvgNumber(kLegendWidth)},
                       {"height", SvgNumber(height)},
                       {"fill", "#ffffff"},
                       {"stroke", kFrameColour},
                       {"stroke-width", "0.8"},
                       {"rx", "3"}});
  svg.TextElement(
      "text",
      {{"x", SvgNumber(left + kPadding)}, {"y", SvgNumber(top + 17)}, {"font-weight", "bold"}},
      "legend");
  for (const LegendCell& cell : cells) {
    DrawLegendSymbol(svg, *cell.entry, cell.x, cell.y);
    const double x = cell.x + kSymbolRoom;
    // SVG text does not break by itself, so each line is a tspan that goes back to x and steps
    // down by dy; the first stays on the baseline given here.
    svg.Open("text", {{"x", SvgNumber(x)}, {"y", SvgNumber(cell.y)}});
    for (size_t i = 0; i < cell.lines.size(); ++i)
      svg.TextElement("tspan", {{"x", SvgNumber(x)}, {"dy", i == 0 ? "0" : SvgNumber(kLineStep)}},
                      cell.lines[i]);
    svg.Close();
  }
  const bool noted = record.controllerReported && !record.minimised.empty();
  if (noted) {
    const char* note =
        "After a restore the controller ramps the master volume back by itself; the level shows "
        "it.";
    svg.TextElement("text",
                    {{"x", SvgNumber(left)},
                     {"y", SvgNumber(top + height + 14)},
                     {"font-size", SvgNumber(kAxisSize)},
                     {"fill", kMutedTextColour}},
                    note);
  }
  svg.Close();
  return top + height + (noted ? 20 : 0);
}

// Lists the labels in rows between left and right and returns the y under them, or top unchanged
// when there are none, so that an empty list takes no room.
double DrawUnplacedLabels(SvgWriter& svg, const UnplacedLabels& unplaced, double left, double top,
                          double right) {
  if (unplaced.empty()) return top;
  constexpr double kLine = 15;
  constexpr double kGap = 18;
  svg.Open("g", {{"id", "unplaced-labels"}, {"font-size", SvgNumber(kAxisSize)}});
  svg.TextElement("text",
                  {{"class", "unplaced-heading"},
                   {"x", SvgNumber(left)},
                   {"y", SvgNumber(top + 12)},
                   {"font-size", SvgNumber(kLabelSize)},
                   {"font-weight", "bold"},
                   {"fill", kTextColour}},
                  "Labels the picture has no room for:");
  double x = left;
  double y = top + 12 + kLine;
  for (const std::string& label : unplaced) {
    const double width = TextWidth(label, kAxisSize);
    // With left = 0, right = 100 and two labels 60 wide, the second would run from 78 to 138 and
    // so starts a new row. The test x > left keeps a label wider than the whole row at its start
    // instead of leaving that row empty.
    if (x > left && x + width > right) {
      x = left;
      y += kLine;
    }
    svg.TextElement("text",
                    {{"class", "unplaced-label"},
                     {"x", SvgNumber(x)},
                     {"y", SvgNumber(y)},
                     {"fill", kMutedTextColour}},
                    label);
    x += width + kGap;
  }
  svg.Close();
  return y + 8;
}

}  // namespace ksound_play
