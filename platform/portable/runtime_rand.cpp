#include "platform/portable/runtime.h"

#include <cstdint>

namespace {

// The runtime's published constants: state = state * 214013 + 2531011
// (modulo 2^32), giving bits 16..30 of the new state.
constexpr uint32_t kMultiplier = 214013u;
constexpr uint32_t kIncrement = 2531011u;

thread_local uint32_t t_state = 1;

}  // namespace

int RuntimeRand() {
  t_state = t_state * kMultiplier + kIncrement;
  return static_cast<int>((t_state >> 16) & 0x7FFF);
}

void RuntimeSeedRand(unsigned seed) { t_state = seed; }
