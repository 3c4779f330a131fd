#include "platform/portable/mixer/filter_kernels.h"

#include <cstring>

// Multiplications and the additions that follow them fuse where the
// processor can (one rounding instead of two, and half the instructions);
// clang does so within a statement by default.
#if !defined(__clang__)
#pragma GCC optimize("fp-contract=fast")
#endif

namespace ksound_portable {
namespace {

typedef float Float8 __attribute__((vector_size(32)));
typedef float Float4 __attribute__((vector_size(16)));
typedef float Float16 __attribute__((vector_size(64)));

// Vectors pass by reference: by value, an 8-float vector passes differently
// with and without AVX.

// The low half of a vector plus its high half, into a vector of half the
// width.
template <class Half, class Whole>
inline __attribute__((always_inline)) void AddHalves(const Whole& value, Half& sum) {
  Half high;
  std::memcpy(&sum, &value, sizeof sum);
  std::memcpy(&high, reinterpret_cast<const char*>(&value) + sizeof sum, sizeof high);
  sum += high;
}

inline __attribute__((always_inline)) float Sum(const Float8& value) {
  Float4 pairs;
  AddHalves(value, pairs);
  return (pairs[0] + pairs[2]) + (pairs[1] + pairs[3]);
}

inline __attribute__((always_inline)) float Sum(const Float16& value) {
  Float8 halves;
  AddHalves(value, halves);
  return Sum(halves);
}

// What the output frame at phase reads: its first source frame, the row of
// the tabulated phase at or before it, and the weight of the next row.
struct Reading {
  const float* source;
  const float* row;
  float weight;
};

inline __attribute__((always_inline)) Reading ReadingAt(const FilterTable& table, const float* span,
                                                        uint64_t phase) {
  constexpr float kFractionScale = 1.0f / 4294967296.0f;
  const uint64_t scaled = (phase & 0xFFFFFFFFu) * uint64_t{table.phases};
  return Reading{span + (phase >> 32), table.Row(static_cast<uint32_t>(scaled >> 32)),
                 static_cast<float>(static_cast<uint32_t>(scaled)) * kFractionScale};
}

// Adds the products of the taps [m, m + the width of Vector) of the output
// frame read at `at` to the sums of its channels.
template <class Vector, unsigned Channels, bool Interpolate>
inline __attribute__((always_inline)) void AddTaps(const Reading& at, uint32_t taps, size_t stride,
                                                   uint32_t m, Vector& sum0, Vector& sum1) {
  Vector c;
  std::memcpy(&c, at.row + m, sizeof c);
  if (Interpolate) {
    Vector slope;
    std::memcpy(&slope, at.row + taps + m, sizeof slope);
    c += slope * at.weight;
  }
  Vector first;
  std::memcpy(&first, at.source + m, sizeof first);
  sum0 += c * first;
  if (Channels == 2) {
    Vector second;
    std::memcpy(&second, at.source + stride + m, sizeof second);
    sum1 += c * second;
  }
}

// The loop for every instruction set: compiled once for the baseline, once
// for AVX2 with FMA, which runs each 8-wide step as one instruction, and once
// for AVX-512 (Wide), which takes 16 taps at a time and the last 8 on their
// own when the length is not a multiple of 16. Which one runs is decided
// once, from what the processor reports. With FixedTaps, the loop over the
// taps unrolls completely.
template <unsigned Channels, bool Interpolate, uint32_t FixedTaps, bool Wide>
inline __attribute__((always_inline)) uint64_t FilterLoop(const FilterTable& table,
                                                          const float* span, size_t stride,
                                                          float* frames, uint32_t count,
                                                          uint64_t phase, uint64_t step) {
  const uint32_t taps = FixedTaps != 0 ? FixedTaps : table.taps;
  const uint32_t wholeSixteens = Wide ? taps / 16 * 16 : 0;
  for (uint32_t n = 0; n < count; ++n) {
    const Reading at = ReadingAt(table, span, phase);
    Float16 wide0 = {};
    Float16 wide1 = {};
    for (uint32_t m = 0; m < wholeSixteens; m += 16)
      AddTaps<Float16, Channels, Interpolate>(at, taps, stride, m, wide0, wide1);
    Float8 sum0 = {};
    Float8 sum1 = {};
    for (uint32_t m = wholeSixteens; m < taps; m += 8)
      AddTaps<Float8, Channels, Interpolate>(at, taps, stride, m, sum0, sum1);
    frames[n * Channels] = Wide ? Sum(wide0) + Sum(sum0) : Sum(sum0);
    if (Channels == 2) frames[n * Channels + 1] = Wide ? Sum(wide1) + Sum(sum1) : Sum(sum1);
    phase += step;
  }
  return phase;
}

// The first of two stages, one channel at twice its rate: both phases of
// a source frame's window from the same loads, four frames at a time, so
// that each coefficient vector is loaded once for eight sums in flight.
inline __attribute__((always_inline)) void AddPair(const float* row0, const float* row1,
                                                   const float* window, Float8& even, Float8& odd) {
  for (uint32_t m = 0; m < kOversamplingTaps; m += 8) {
    Float8 r0, r1, x;
    std::memcpy(&r0, row0 + m, sizeof r0);
    std::memcpy(&r1, row1 + m, sizeof r1);
    std::memcpy(&x, window + m, sizeof x);
    even += r0 * x;
    odd += r1 * x;
  }
}

inline __attribute__((always_inline)) uint64_t OversampleLoop(const FilterTable& table,
                                                              const float* span, size_t,
                                                              float* frames, uint32_t count,
                                                              uint64_t phase, uint64_t step) {
  const float* row0 = table.Row(0);
  const float* row1 = table.Row(1);
  const uint64_t end = phase + uint64_t{count} * step;
  uint32_t n = 0;
  const float* window = span;
  if (phase != 0 && count > 0) {
    // Half a frame in: the odd phase of the first window alone.
    Float8 even = {};
    Float8 odd = {};
    AddPair(row0, row1, window, even, odd);
    frames[n++] = Sum(odd);
    ++window;
  }
  for (; n + 8 <= count; n += 8, window += 4) {
    Float8 e0 = {}, o0 = {}, e1 = {}, o1 = {}, e2 = {}, o2 = {}, e3 = {}, o3 = {};
    for (uint32_t m = 0; m < kOversamplingTaps; m += 8) {
      Float8 r0, r1, x0, x1, x2, x3;
      std::memcpy(&r0, row0 + m, sizeof r0);
      std::memcpy(&r1, row1 + m, sizeof r1);
      std::memcpy(&x0, window + m, sizeof x0);
      std::memcpy(&x1, window + 1 + m, sizeof x1);
      std::memcpy(&x2, window + 2 + m, sizeof x2);
      std::memcpy(&x3, window + 3 + m, sizeof x3);
      e0 += r0 * x0;
      o0 += r1 * x0;
      e1 += r0 * x1;
      o1 += r1 * x1;
      e2 += r0 * x2;
      o2 += r1 * x2;
      e3 += r0 * x3;
      o3 += r1 * x3;
    }
    frames[n] = Sum(e0);
    frames[n + 1] = Sum(o0);
    frames[n + 2] = Sum(e1);
    frames[n + 3] = Sum(o1);
    frames[n + 4] = Sum(e2);
    frames[n + 5] = Sum(o2);
    frames[n + 6] = Sum(e3);
    frames[n + 7] = Sum(o3);
  }
  for (; n < count; n += 2, ++window) {
    Float8 even = {};
    Float8 odd = {};
    AddPair(row0, row1, window, even, odd);
    frames[n] = Sum(even);
    if (n + 1 < count) frames[n + 1] = Sum(odd);
  }
  return end;
}

uint64_t OversampleBaseline(const FilterTable& table, const float* span, size_t stride,
                            float* frames, uint32_t count, uint64_t phase, uint64_t step) {
  return OversampleLoop(table, span, stride, frames, count, phase, step);
}

template <unsigned Channels, bool Interpolate, uint32_t FixedTaps>
uint64_t FilterBaseline(const FilterTable& table, const float* span, size_t stride, float* frames,
                        uint32_t count, uint64_t phase, uint64_t step) {
  return FilterLoop<Channels, Interpolate, FixedTaps, false>(table, span, stride, frames, count,
                                                             phase, step);
}

#if defined(__x86_64__) || defined(__i386__)
#define KSOUND_HAVE_AVX2_FILTER 1
template <unsigned Channels, bool Interpolate, uint32_t FixedTaps>
__attribute__((target("avx2,fma"))) uint64_t FilterAvx2(const FilterTable& table, const float* span,
                                                        size_t stride, float* frames,
                                                        uint32_t count, uint64_t phase,
                                                        uint64_t step) {
  return FilterLoop<Channels, Interpolate, FixedTaps, false>(table, span, stride, frames, count,
                                                             phase, step);
}

template <unsigned Channels, bool Interpolate, uint32_t FixedTaps>
__attribute__((target("avx512f,avx512vl,avx2,fma"))) uint64_t FilterAvx512(
    const FilterTable& table, const float* span, size_t stride, float* frames, uint32_t count,
    uint64_t phase, uint64_t step) {
  return FilterLoop<Channels, Interpolate, FixedTaps, true>(table, span, stride, frames, count,
                                                            phase, step);
}

__attribute__((target("avx2,fma"))) uint64_t OversampleAvx2(const FilterTable& table,
                                                            const float* span, size_t stride,
                                                            float* frames, uint32_t count,
                                                            uint64_t phase, uint64_t step) {
  return OversampleLoop(table, span, stride, frames, count, phase, step);
}

bool HaveAvx512() {
  static const bool have = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl");
  return have;
}

bool HaveAvx2() {
  static const bool have = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
  return have;
}
#endif

template <unsigned Channels, uint32_t FixedTaps>
FilterKernels KernelsFor([[maybe_unused]] VectorWidth width) {
#if defined(KSOUND_HAVE_AVX2_FILTER)
  if (width == VectorWidth::kAvx512)
    return FilterKernels{&FilterAvx512<Channels, true, FixedTaps>,
                         &FilterAvx512<Channels, false, FixedTaps>};
  if (width == VectorWidth::kAvx2)
    return FilterKernels{&FilterAvx2<Channels, true, FixedTaps>,
                         &FilterAvx2<Channels, false, FixedTaps>};
#endif
  return FilterKernels{&FilterBaseline<Channels, true, FixedTaps>,
                       &FilterBaseline<Channels, false, FixedTaps>};
}

template <unsigned Channels>
FilterKernels KernelsFor(uint32_t taps, VectorWidth width) {
  // The two stages of every ratio up to 1:1 have lengths known in advance.
  if (taps == kOversamplingTaps) return KernelsFor<Channels, kOversamplingTaps>(width);
  if (taps == kOversampledTaps) return KernelsFor<Channels, kOversampledTaps>(width);
  return KernelsFor<Channels, 0>(width);
}

}  // namespace

bool ProcessorHas(VectorWidth width) {
#if defined(KSOUND_HAVE_AVX2_FILTER)
  if (width == VectorWidth::kAvx512) return HaveAvx512();
  if (width == VectorWidth::kAvx2) return HaveAvx2();
#endif
  return width == VectorWidth::kBaseline;
}

FilterKernels SelectFilterKernels(unsigned channels, const FilterTable& table, VectorWidth width) {
  if (!ProcessorHas(width)) return FilterKernels{nullptr, nullptr};
  if (channels == 1) return KernelsFor<1>(table.taps, width);
  if (channels == 2) return KernelsFor<2>(table.taps, width);
  return FilterKernels{nullptr, nullptr};
}

FilterKernel SelectOversamplingKernel(const FilterTable& table, VectorWidth width) {
  if (table.taps != kOversamplingTaps || table.phases != 2 || !ProcessorHas(width)) return nullptr;
#if defined(KSOUND_HAVE_AVX2_FILTER)
  if (width != VectorWidth::kBaseline) return &OversampleAvx2;
#endif
  return &OversampleBaseline;
}

FilterKernel SelectOversamplingKernel(const FilterTable& table) {
  return SelectOversamplingKernel(
      table, ProcessorHas(VectorWidth::kAvx2) ? VectorWidth::kAvx2 : VectorWidth::kBaseline);
}

FilterKernels SelectFilterKernels(unsigned channels, const FilterTable& table) {
  static const VectorWidth widest = ProcessorHas(VectorWidth::kAvx512) ? VectorWidth::kAvx512
                                    : ProcessorHas(VectorWidth::kAvx2) ? VectorWidth::kAvx2
                                                                       : VectorWidth::kBaseline;
  return SelectFilterKernels(channels, table, widest);
}

}  // namespace ksound_portable
