// The Windows C runtime's pseudo-random generator, for the portable build:
// the same linear congruential sequence (0..32767), with its state kept per
// thread and starting as if seeded with 1, so that the library draws the same
// numbers on both builds for the same calls (a shuffled playlist comes out
// in the same order).
#pragma once

// The next number of this thread's sequence, 0..32767.
int RuntimeRand();
// Starts this thread's sequence afresh from seed, as the runtime's srand.
void RuntimeSeedRand(unsigned seed);
