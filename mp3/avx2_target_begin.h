// Included by the AVX2 kernel files after their other includes: every
// function defined from here to avx2_target_end.h, those of the kernel
// headers included in between too, is compiled for AVX2 and FMA, whatever
// the file's baseline target. Those headers give their functions internal
// linkage, so no copy compiled here can stand in for a portable one; every
// other header (the standard library's above all, whose inline functions are
// shared between files) must be included before this one.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2,fma"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2,fma")
#endif
