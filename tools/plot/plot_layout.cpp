/*
 * Estimates the room text takes without reading a font, and finds labels a free place. TextWidth
 * feeds TextBox, whose boxes LabelPlacer::Place tests against the frame and the labels already
 * placed, so earlier calls get first choice of the space. NiceStep stands apart and rounds a
 * spacing up to a round number.
 */
#include "plot_layout.h"

#include <algorithm>
#include <cmath>

namespace ksound_play {

// "4 s" at size 10 gives (0.64 + 0.32 + 0.64) * 10 = 16.
double TextWidth(const std::string& text, double size) {
  double ems = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if ((c & 0xC0) == 0x80) continue;  // continuation bytes belong to the lead
    if (c >= 0x80)
      ems += 0.85;  // arrows, dashes, dots: DejaVu's widest are about 0.84 em
    else if (c == ' ')
      ems += 0.32;
    else if (c == 'i' || c == 'l' || c == 'j' || c == '.' || c == ',' || c == ':' || c == '\'' ||
             c == '|' || c == '!')
      ems += 0.3;
    else if (c == 'm' || c == 'w' || c == 'M' || c == 'W')
      ems += 0.98;
    else if (c >= 'A' && c <= 'Z')
      ems += 0.75;
    else
      ems += 0.64;
  }
  return ems * size;
}

Box TextBox(const std::vector<std::string>& lines, double size, double x, double y, Anchor anchor) {
  double width = 0;
  for (const std::string& line : lines) width = std::max(width, TextWidth(line, size));
  Box box;
  box.left = anchor == Anchor::kStart ? x : anchor == Anchor::kMiddle ? x - width / 2 : x - width;
  box.right = box.left + width;
  box.top = y - 0.95 * size;  // ascenders
  // Two lines at size 10 with y = 100 span 90.5 to 115.5.
  box.bottom = y + 0.3 * size + 1.25 * size * static_cast<double>(lines.size() - 1);
  return box;
}

bool LabelPlacer::Place(const std::vector<std::string>& lines, double size,
                        const std::vector<PlacedLabel>& candidates, PlacedLabel& placed) {
  // The first candidate that fits wins, so their order is the preference; placed stays untouched
  // when none does.
  for (const PlacedLabel& candidate : candidates) {
    const Box box = TextBox(lines, size, candidate.x, candidate.y, candidate.anchor);
    if (!box.Inside(frame)) continue;
    bool free = true;
    for (const Box& other : taken)
      if (box.Overlaps(other)) {
        free = false;
        break;
      }
    if (!free) continue;
    placed = candidate;
    placed.box = box;
    // Two labels side by side would read as one ("0, 600 s50, 550 s"): the
    // next keeps a gap from this one.
    taken.push_back(Box{box.left - kLabelGapX, box.top - kLabelGapY, box.right + kLabelGapX,
                        box.bottom + kLabelGapY});
    return true;
  }
  return false;
}

// For 30 the power is 10; 10 and 20 fall short, so 50 is returned.
double NiceStep(double minimum) {
  // The negated test also sends NaN here.
  if (!(minimum > 0)) return 1;
  const double power = std::pow(10.0, std::floor(std::log10(minimum)));
  for (const double factor : {1.0, 2.0, 5.0, 10.0})
    if (factor * power >= minimum) return factor * power;
  // Reached only when rounding leaves 10 * power just below minimum.
  return 10 * power;
}

}  // namespace ksound_play
