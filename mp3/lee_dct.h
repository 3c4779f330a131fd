// The fast DCT-II of the synthesis, written once for any value type with
// float arithmetic (synthesis.cpp, synthesis_avx2.cpp). Internal linkage on
// purpose: each file compiles it for its own instruction set.
#pragma once

namespace ksound {

namespace {

// Lee's recursive DCT-II: the sums of mirrored inputs give the even outputs,
// their scaled differences (through the odd outputs' pairwise sums) the odd
// ones. The cosines of an n-point stage start at 32 - n.
// T is float, or a vector of floats for several transforms side by side.
template <int N, typename T>
struct LeeDct {
  static inline void Run(const T* input, T* output, const float* cosines) {
    constexpr int kHalf = N / 2;
    const float* scale = cosines + (32 - N);
    T sums[kHalf], differences[kHalf];
    for (int i = 0; i < kHalf; ++i) {
      sums[i] = input[i] + input[N - 1 - i];
      differences[i] = (input[i] - input[N - 1 - i]) * scale[i];
    }
    T even[kHalf], odd[kHalf];
    LeeDct<kHalf, T>::Run(sums, even, cosines);
    LeeDct<kHalf, T>::Run(differences, odd, cosines);
    for (int i = 0; i < kHalf; ++i) output[2 * i] = even[i];
    for (int i = 0; i < kHalf - 1; ++i) output[2 * i + 1] = odd[i] + odd[i + 1];
    output[N - 1] = odd[kHalf - 1];
  }
};

template <typename T>
struct LeeDct<1, T> {
  static inline void Run(const T* input, T* output, const float*) { output[0] = input[0]; }
};

}  // namespace

}  // namespace ksound
