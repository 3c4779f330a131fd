// Where the listener of a scene is at a given time.
#pragma once

#include <vector>

#include "scene.h"

namespace ksound_play {

struct ListenerPlace {
  int32_t area = 0;  // 0: no position (before the first point)
  int32_t x = 0;
  int32_t y = 0;
};

// points in time order. Between two points of the same area the listener
// moves in a straight line; to a point of another area it jumps when that
// point's time comes.
ListenerPlace ListenerAt(const std::vector<ListenerPoint>& points, double seconds);

}  // namespace ksound_play
