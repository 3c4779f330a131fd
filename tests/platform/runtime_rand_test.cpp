// The runtime's pseudo-random generator on the portable build: the Windows
// runtime's range, a sequence per thread that starts as if seeded with 1, and
// seeds that replay. (That it is the very sequence of the Windows runtime is
// shown under Wine, where the DLL's shuffled playlists are compared with the
// portable build's.)
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "platform/platform.h"

namespace {

std::vector<int> Draws(int count) {
  std::vector<int> draws;
  for (int i = 0; i < count; ++i) draws.push_back(RuntimeRand());
  return draws;
}

TEST(RuntimeRand, DrawsCoverZeroTo32767AndNothingElse) {
  RuntimeSeedRand(1);
  const std::vector<int> draws = Draws(1 << 18);
  EXPECT_EQ(*std::min_element(draws.begin(), draws.end()), 0);
  EXPECT_EQ(*std::max_element(draws.begin(), draws.end()), 32767);
}

TEST(RuntimeRand, EachThreadHasItsOwnSequenceStartingAsIfSeededWithOne) {
  RuntimeSeedRand(1);
  const std::vector<int> fromOne = Draws(8);

  RuntimeSeedRand(77);
  std::vector<int> here = Draws(4);
  std::vector<int> onNewThread;
  std::thread other([&] { onNewThread = Draws(8); });
  other.join();
  const std::vector<int> after = Draws(4);
  here.insert(here.end(), after.begin(), after.end());

  EXPECT_EQ(onNewThread, fromOne) << "a new thread starts as if seeded with 1";
  RuntimeSeedRand(77);
  EXPECT_EQ(Draws(8), here) << "the other thread's draws did not move this one's sequence";
}

TEST(RuntimeRand, ASeedReplaysItsSequenceAndSeedsDiffer) {
  RuntimeSeedRand(12345);
  const std::vector<int> first = Draws(16);
  RuntimeSeedRand(12345);
  EXPECT_EQ(Draws(16), first);
  RuntimeSeedRand(12346);
  EXPECT_NE(Draws(16), first);
}

}  // namespace
