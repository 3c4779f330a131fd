// Where a scene's listener is between the points of its path.
#include "listener_path.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using ksound_play::ListenerAt;
using ksound_play::ListenerPoint;

ListenerPoint Point(double time, int32_t area, int32_t x, int32_t y) {
  ListenerPoint point;
  point.time = time;
  point.area = area;
  point.x = x;
  point.y = y;
  return point;
}

TEST(ListenerPath, MovesInAStraightLineWithinAnAreaAndJumpsBetweenAreas) {
  const std::vector<ListenerPoint> path = {Point(1, 1, 0, 0), Point(3, 1, 100, -40),
                                           Point(4, 2, 7, 7), Point(4, 2, 9, 9), Point(6, 2, 9, 9)};
  struct Case {
    double time;
    int32_t area, x, y;
  };
  const Case cases[] = {
      {0.0, 0, 0, 0},                         // before the first point: no position
      {1.0, 1, 0, 0},                         // on a point
      {2.0, 1, 50, -20},                      // halfway along
      {2.5, 1, 75, -30}, {3.5, 1, 100, -40},  // the next point is in area 2: wait there
      {4.0, 2, 9, 9},                         // two points at one time: the later one holds
      {5.0, 2, 9, 9},    {60.0, 2, 9, 9},     // after the last point: stays
  };
  for (const Case& item : cases) {
    SCOPED_TRACE(item.time);
    const ksound_play::ListenerPlace place = ListenerAt(path, item.time);
    EXPECT_EQ(place.area, item.area);
    EXPECT_EQ(place.x, item.x);
    EXPECT_EQ(place.y, item.y);
  }
}

TEST(ListenerPath, FarApartPointsDoNotOverflow) {
  const std::vector<ListenerPoint> path = {Point(0, 1, INT32_MIN, INT32_MAX),
                                           Point(2, 1, INT32_MAX, INT32_MIN)};
  EXPECT_EQ(ListenerAt(path, 0).x, INT32_MIN);
  // Halfway is -0.5 away from the middle either way.
  EXPECT_NEAR(ListenerAt(path, 1).x, 0, 1);
  EXPECT_NEAR(ListenerAt(path, 1).y, 0, 1);
  EXPECT_EQ(ListenerAt(path, 2).x, INT32_MAX);
}

TEST(ListenerPath, AnEmptyPathIsNoPosition) { EXPECT_EQ(ListenerAt({}, 5).area, 0); }

}  // namespace
