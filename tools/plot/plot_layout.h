// Placing the plot's text so that no two labels cover each other: a width
// estimate of the font's text, and a placer that keeps the boxes taken.
#pragma once

#include <string>
#include <vector>

namespace ksound_play {

struct Box {
  double left = 0;
  double top = 0;
  double right = 0;
  double bottom = 0;

  bool Overlaps(const Box& other) const {
    return left < other.right && other.left < right && top < other.bottom && other.top < bottom;
  }
  bool Inside(const Box& frame) const {
    return left >= frame.left && right <= frame.right && top >= frame.top && bottom <= frame.bottom;
  }
};

// A generous estimate of the width of text (UTF-8) in DejaVu Sans at size
// pixels: wide enough for its widest letters, so that estimated boxes that do
// not overlap never hold drawn text that does.
double TextWidth(const std::string& text, double size);

// How a label stands against its anchor point.
enum class Anchor { kStart, kMiddle, kEnd };

struct PlacedLabel {
  double x = 0;  // the text's anchor point: its baseline at x
  double y = 0;
  Anchor anchor = Anchor::kStart;
  Box box;
};

// The space LabelPlacer keeps between two labels, sideways and up or down.
constexpr double kLabelGapX = 4;
constexpr double kLabelGapY = 1;

class LabelPlacer {
 public:
  // Labels must stay inside bounds.
  explicit LabelPlacer(Box bounds) : frame(bounds) {}

  // Marks a box as taken (a marker, a line of the axes).
  void Take(const Box& box) { taken.push_back(box); }
  // The first of the candidate places (x, y, anchor) where lines of text of
  // the given size fit without covering anything taken, which it then takes
  // with a gap of kLabelGapX sideways and kLabelGapY up and down around it.
  // False when none is free.
  bool Place(const std::vector<std::string>& lines, double size,
             const std::vector<PlacedLabel>& candidates, PlacedLabel& placed);
  const std::vector<Box>& Taken() const { return taken; }

 private:
  Box frame;
  std::vector<Box> taken;
};

// The box of lines of text of the given size drawn at (x, y) with anchor:
// the first line's baseline at y, each further line 1.25 sizes lower.
Box TextBox(const std::vector<std::string>& lines, double size, double x, double y, Anchor anchor);

// A round step (1, 2 or 5 times a power of ten) for axis ticks at least
// minimum apart.
double NiceStep(double minimum);

}  // namespace ksound_play
