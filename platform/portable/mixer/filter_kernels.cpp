#include "platform/portable/mixer/filter_kernels.h"

#include <cstring>

// Multiplications and the additions that follow them fuse where the
// processor can (one rounding instead of two, and half the instructions).
#pragma GCC optimize("fp-contract=fast")

namespace ksound_portable {
namespace {

typedef float Float8 __attribute__((vector_size(32)));
typedef float Float4 __attribute__((vector_size(16)));
typedef float Float16 __attribute__((vector_size(64)));

// Vectors pass by reference: by value, an 8-float vector passes differently
// with and without AVX.
#define KSOUND_LOAD8(name, at) \
  Float8 name;                  \
  std::memcpy(&name, (at), sizeof name)

#define KSOUND_LOAD16(name, at) \
  Float16 name;                  \
  std::memcpy(&name, (at), sizeof name)

inline __attribute__((always_inline)) float Sum(const Float8& value) {
  Float4 low;
  Float4 high;
  std::memcpy(&low, &value, sizeof low);
  std::memcpy(&high, reinterpret_cast<const char*>(&value) + sizeof low, sizeof high);
  const Float4 pairs = low + high;
  return (pairs[0] + pairs[2]) + (pairs[1] + pairs[3]);
}

// The loop for every instruction set: compiled once for the baseline and
// once for AVX2 with FMA, which runs each 8-wide step as one instruction.
// Which one runs is decided once, from what the processor reports.
// With FixedTaps, the loop over the taps unrolls completely.
template <unsigned Channels, bool Interpolate, uint32_t FixedTaps>
inline __attribute__((always_inline)) uint64_t FilterLoop(const FilterTable& table,
                                                          const float* span, size_t stride,
                                                          float* frames, uint32_t count,
                                                          uint64_t phase, uint64_t step) {
  constexpr float kFractionScale = 1.0f / 4294967296.0f;
  const uint32_t taps = FixedTaps != 0 ? FixedTaps : table.taps;
  const uint64_t phases = table.phases;
  for (uint32_t n = 0; n < count; ++n) {
    const float* source = span + (phase >> 32);
    const uint64_t scaled = (phase & 0xFFFFFFFFu) * phases;
    const float* row = table.Row(static_cast<uint32_t>(scaled >> 32));
    Float8 sum0 = {};
    Float8 sum1 = {};
    if (Interpolate) {
      const float weight = static_cast<float>(static_cast<uint32_t>(scaled)) * kFractionScale;
      const Float8 weights = {weight, weight, weight, weight, weight, weight, weight, weight};
      for (uint32_t m = 0; m < taps; m += 8) {
        KSOUND_LOAD8(base, row + m);
        KSOUND_LOAD8(slope, row + taps + m);
        KSOUND_LOAD8(first, source + m);
        const Float8 c = base + slope * weights;
        sum0 += c * first;
        if (Channels == 2) {
          KSOUND_LOAD8(second, source + stride + m);
          sum1 += c * second;
        }
      }
    } else {
      for (uint32_t m = 0; m < taps; m += 8) {
        KSOUND_LOAD8(c, row + m);
        KSOUND_LOAD8(first, source + m);
        sum0 += c * first;
        if (Channels == 2) {
          KSOUND_LOAD8(second, source + stride + m);
          sum1 += c * second;
        }
      }
    }
    frames[n * Channels] = Sum(sum0);
    if (Channels == 2) frames[n * Channels + 1] = Sum(sum1);
    phase += step;
  }
  return phase;
}

inline __attribute__((always_inline)) float Sum(const Float16& value) {
  Float8 low;
  Float8 high;
  std::memcpy(&low, &value, sizeof low);
  std::memcpy(&high, reinterpret_cast<const char*>(&value) + sizeof low, sizeof high);
  const Float8 halves = low + high;
  return Sum(halves);
}

// The same 16 taps at a time, for processors with 512-bit vectors, and the
// last 8 on their own when the length is not a multiple of 16.
template <unsigned Channels, bool Interpolate, uint32_t FixedTaps>
inline __attribute__((always_inline)) uint64_t FilterLoopWide(const FilterTable& table,
                                                              const float* span, size_t stride,
                                                              float* frames, uint32_t count,
                                                              uint64_t phase, uint64_t step) {
  constexpr float kFractionScale = 1.0f / 4294967296.0f;
  const uint32_t taps = FixedTaps != 0 ? FixedTaps : table.taps;
  const uint32_t wholeSixteens = taps / 16 * 16;
  const uint64_t phases = table.phases;
  for (uint32_t n = 0; n < count; ++n) {
    const float* source = span + (phase >> 32);
    const uint64_t scaled = (phase & 0xFFFFFFFFu) * phases;
    const float* row = table.Row(static_cast<uint32_t>(scaled >> 32));
    const float weight = static_cast<float>(static_cast<uint32_t>(scaled)) * kFractionScale;
    Float16 sum0 = {};
    Float16 sum1 = {};
    for (uint32_t m = 0; m < wholeSixteens; m += 16) {
      KSOUND_LOAD16(c, row + m);
      if (Interpolate) {
        KSOUND_LOAD16(slope, row + taps + m);
        c += slope * weight;
      }
      KSOUND_LOAD16(first, source + m);
      sum0 += c * first;
      if (Channels == 2) {
        KSOUND_LOAD16(second, source + stride + m);
        sum1 += c * second;
      }
    }
    float total0 = Sum(sum0);
    float total1 = Channels == 2 ? Sum(sum1) : 0.0f;
    if (wholeSixteens != taps) {
      const uint32_t m = wholeSixteens;
      KSOUND_LOAD8(c, row + m);
      if (Interpolate) {
        KSOUND_LOAD8(slope, row + taps + m);
        c += slope * weight;
      }
      KSOUND_LOAD8(first, source + m);
      total0 += Sum(c * first);
      if (Channels == 2) {
        KSOUND_LOAD8(second, source + stride + m);
        total1 += Sum(c * second);
      }
    }
    frames[n * Channels] = total0;
    if (Channels == 2) frames[n * Channels + 1] = total1;
    phase += step;
  }
  return phase;
}

template <unsigned Channels, bool Interpolate, uint32_t FixedTaps>
uint64_t FilterBaseline(const FilterTable& table, const float* span, size_t stride, float* frames,
                        uint32_t count, uint64_t phase, uint64_t step) {
  return FilterLoop<Channels, Interpolate, FixedTaps>(table, span, stride, frames, count, phase, step);
}

#if defined(__x86_64__) || defined(__i386__)
#define KSOUND_HAVE_AVX2_FILTER 1
template <unsigned Channels, bool Interpolate, uint32_t FixedTaps>
__attribute__((target("avx2,fma"))) uint64_t FilterAvx2(const FilterTable& table,
                                                        const float* span, size_t stride,
                                                        float* frames, uint32_t count,
                                                        uint64_t phase, uint64_t step) {
  return FilterLoop<Channels, Interpolate, FixedTaps>(table, span, stride, frames, count, phase, step);
}

template <unsigned Channels, bool Interpolate, uint32_t FixedTaps>
__attribute__((target("avx512f,avx512vl,avx2,fma"))) uint64_t FilterAvx512(
    const FilterTable& table, const float* span, size_t stride, float* frames, uint32_t count,
    uint64_t phase, uint64_t step) {
  return FilterLoopWide<Channels, Interpolate, FixedTaps>(table, span, stride, frames, count, phase,
                                                          step);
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
FilterKernels KernelsFor(VectorWidth width) {
#if defined(KSOUND_HAVE_AVX2_FILTER)
  if (width == VectorWidth::kAvx512)
    return FilterKernels{&FilterAvx512<Channels, true, FixedTaps>,
                         &FilterAvx512<Channels, false, FixedTaps>};
  if (width == VectorWidth::kAvx2)
    return FilterKernels{&FilterAvx2<Channels, true, FixedTaps>, &FilterAvx2<Channels, false, FixedTaps>};
#endif
  return FilterKernels{&FilterBaseline<Channels, true, FixedTaps>,
                       &FilterBaseline<Channels, false, FixedTaps>};
}

template <unsigned Channels>
FilterKernels KernelsFor(uint32_t taps, VectorWidth width) {
  // The filter of every ratio up to 1:1 has a length of its own.
  if (taps == kUnityTaps) return KernelsFor<Channels, kUnityTaps>(width);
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

FilterKernels SelectFilterKernels(unsigned channels, const FilterTable& table) {
  static const VectorWidth widest = ProcessorHas(VectorWidth::kAvx512) ? VectorWidth::kAvx512
                                    : ProcessorHas(VectorWidth::kAvx2)  ? VectorWidth::kAvx2
                                                                        : VectorWidth::kBaseline;
  return SelectFilterKernels(channels, table, widest);
}

}  // namespace ksound_portable
