/*
 * Finds the last point already reached and interpolates from it towards the next one.
 */
#include "listener_path.h"

#include <cmath>

namespace ksound_play {
namespace {

int32_t Between(int32_t from, int32_t to, double fraction) {
  // Widening to double first keeps the subtraction from overflowing int32_t.
  const double value = from + (static_cast<double>(to) - from) * fraction;
  return static_cast<int32_t>(std::lround(value));
}

}  // namespace

ListenerPlace ListenerAt(const std::vector<ListenerPoint>& points, double seconds) {
  ListenerPlace place;
  // The size serves as "no point reached yet".
  size_t current = points.size();
  for (size_t i = 0; i < points.size() && points[i].time <= seconds; ++i) current = i;
  if (current == points.size()) return place;
  const ListenerPoint& from = points[current];
  place.area = from.area;
  place.x = from.x;
  place.y = from.y;
  if (current + 1 < points.size()) {
    const ListenerPoint& to = points[current + 1];
    if (to.area == from.area && to.time > from.time) {
      // From x 0 at 2 s to x 100 at 6 s, 3 s gives fraction 0.25 and x 25.
      const double fraction = (seconds - from.time) / (to.time - from.time);
      place.x = Between(from.x, to.x, fraction);
      place.y = Between(from.y, to.y, fraction);
    }
  }
  return place;
}

}  // namespace ksound_play
