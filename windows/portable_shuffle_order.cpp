// The shuffle scenario of the Windows test host (shuffle_order.cpp) on the
// portable library, printing the same lines, so that the Wine run can compare
// the two builds' playlist orders.
#include <cstdio>

#include "shuffle_order.h"

int main() {
  ISound* sound = CreateSound();
  if (sound == nullptr) return 1;
  const std::vector<std::string> orders = ShuffleOrders(sound, kShuffleFrames);
  sound->Release();
  // The library's messages end without a line end: the lines start afresh.
  std::printf("\n");
  for (const std::string& order : orders) std::printf("order %s\n", order.c_str());
  return 0;
}
