#include "platform/portable/mixer/mix_kernels.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>

namespace ksound_portable {
namespace {

// Loops the loader gives an AVX2 version where the processor has it (GCC;
// clang does not clone templates). Not under ThreadSanitizer, whose runtime
// is not yet set up when the loader runs the code that chooses.
#if defined(__x86_64__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__)
#define KSOUND_WIDE_LOOP __attribute__((target_clones("avx2", "default")))
#else
#define KSOUND_WIDE_LOOP
#endif

// 8-bit samples through a table: a load instead of a conversion per sample.
struct Unsigned8Table {
  constexpr Unsigned8Table() : values() {
    for (int i = 0; i < 256; ++i) values[i] = static_cast<float>((i - 128) * 256);
  }
  float values[256];
};
constexpr Unsigned8Table kUnsigned8;

struct Unsigned8 {
  static float Read(const uint8_t* samples, size_t index) {
    return kUnsigned8.values[samples[index]];
  }
  // The same by arithmetic, for loops that convert many samples at once.
  static float Convert(const uint8_t* samples, size_t index) {
    return static_cast<float>((static_cast<int32_t>(samples[index]) - 128) * 256);
  }
};

struct Signed16 {
  static float Read(const uint8_t* samples, size_t index) {
    int16_t value;
    std::memcpy(&value, samples + 2 * index, sizeof value);
    return static_cast<float>(value);
  }
  static float Convert(const uint8_t* samples, size_t index) { return Read(samples, index); }
};

template <class Depth, unsigned Channels>
KSOUND_WIDE_LOOP uint64_t ResampleLinear(const uint8_t* samples, float* frames, uint32_t count,
                                         uint64_t phase, uint64_t step) {
  constexpr float kFractionScale = 1.0f / static_cast<float>(kPhaseOne);
  for (size_t n = 0; n < count; ++n) {
    const size_t here = static_cast<size_t>(phase >> kPhaseShift) * Channels;
    const float weight = static_cast<float>(static_cast<uint32_t>(phase)) * kFractionScale;
    for (unsigned c = 0; c < Channels; ++c) {
      const float a = Depth::Read(samples, here + c);
      const float b = Depth::Read(samples, here + Channels + c);
      frames[n * Channels + c] = a + (b - a) * weight;
    }
    phase += step;
  }
  return phase;
}

typedef float Float4 __attribute__((vector_size(16)));
typedef int32_t Int4 __attribute__((vector_size(16)));

// Interpolates count frames of a mono source whose frame i is value(i), four
// output frames at a time: the reads stay one by one, the arithmetic runs on
// all four at once.
template <class Value>
inline __attribute__((always_inline)) uint64_t InterpolateMono(Value value, float* frames,
                                                               uint32_t count, uint64_t phase,
                                                               uint64_t step) {
  // The weight from the top 31 bits of the fraction, which convert as signed.
  constexpr float kHalfFractionScale = 2.0f / static_cast<float>(kPhaseOne);
  size_t n = 0;
  for (; n + 4 <= count; n += 4) {
    const uint64_t p0 = phase;
    const uint64_t p1 = p0 + step;
    const uint64_t p2 = p1 + step;
    const uint64_t p3 = p2 + step;
    phase = p3 + step;
    const size_t i0 = static_cast<size_t>(p0 >> kPhaseShift);
    const size_t i1 = static_cast<size_t>(p1 >> kPhaseShift);
    const size_t i2 = static_cast<size_t>(p2 >> kPhaseShift);
    const size_t i3 = static_cast<size_t>(p3 >> kPhaseShift);
    const Float4 here = {value(i0), value(i1), value(i2), value(i3)};
    const Float4 next = {value(i0 + 1), value(i1 + 1), value(i2 + 1), value(i3 + 1)};
    const Int4 fraction = {static_cast<int32_t>(static_cast<uint32_t>(p0) >> 1),
                           static_cast<int32_t>(static_cast<uint32_t>(p1) >> 1),
                           static_cast<int32_t>(static_cast<uint32_t>(p2) >> 1),
                           static_cast<int32_t>(static_cast<uint32_t>(p3) >> 1)};
    const Float4 weight = __builtin_convertvector(fraction, Float4) * kHalfFractionScale;
    const Float4 mixed = here + (next - here) * weight;
    std::memcpy(frames + n, &mixed, sizeof mixed);
  }
  for (; n < count; ++n) {
    const size_t i = static_cast<size_t>(phase >> kPhaseShift);
    const float weight =
        static_cast<float>(static_cast<int32_t>(static_cast<uint32_t>(phase) >> 1)) *
        kHalfFractionScale;
    frames[n] = value(i) + (value(i + 1) - value(i)) * weight;
    phase += step;
  }
  return phase;
}

// A slower source: a run of n output frames reads at most n + 1 source
// frames, converted once each to floats (in a loop that converts several at
// a time) and interpolated from there, two loads per output frame instead
// of four.
constexpr uint32_t kSpanFrames = 256;

template <class Depth>
inline __attribute__((always_inline)) uint64_t ResampleLinearMonoUp(const uint8_t* samples,
                                                                    float* frames, uint32_t count,
                                                                    uint64_t phase, uint64_t step) {
  float span[kSpanFrames + 2];
  while (count > 0) {
    const uint32_t block = std::min(count, kSpanFrames);
    const size_t first = static_cast<size_t>(phase >> kPhaseShift);
    const size_t last =
        static_cast<size_t>((phase + uint64_t{block - 1} * step) >> kPhaseShift) + 1;
    for (size_t i = 0; i <= last - first; ++i) span[i] = Depth::Convert(samples, first + i);
    const uint64_t base = uint64_t{first} << kPhaseShift;
    phase = base + InterpolateMono([&span](size_t i) { return span[i]; }, frames, block,
                                   phase - base, step);
    frames += block;
    count -= block;
  }
  return phase;
}

template <class Depth>
KSOUND_WIDE_LOOP uint64_t ResampleLinearMono(const uint8_t* samples, float* frames, uint32_t count,
                                             uint64_t phase, uint64_t step) {
  if (step <= kPhaseOne) return ResampleLinearMonoUp<Depth>(samples, frames, count, phase, step);
  return InterpolateMono([samples](size_t i) { return Depth::Read(samples, i); }, frames, count,
                         phase, step);
}

// Exactly two output frames per source frame (11025 Hz played at 22050 Hz),
// the phase on a whole or a half frame: each output frame is a source frame
// or the mean of two, and each source frame is read once.
template <class Depth, unsigned Channels>
KSOUND_WIDE_LOOP uint64_t ResampleDouble(const uint8_t* samples, float* frames, uint32_t count,
                                         uint64_t phase, uint64_t) {
  size_t frame = static_cast<size_t>(phase >> kPhaseShift);
  float* out = frames;
  float* const end = frames + static_cast<size_t>(count) * Channels;
  float here[Channels];
  for (unsigned c = 0; c < Channels; ++c) here[c] = Depth::Read(samples, frame * Channels + c);
  if ((phase & (kPhaseOne / 2)) != 0 && out < end) {
    ++frame;
    for (unsigned c = 0; c < Channels; ++c) {
      const float next = Depth::Read(samples, frame * Channels + c);
      out[c] = (here[c] + next) * 0.5f;
      here[c] = next;
    }
    out += Channels;
  }
  while (end - out >= static_cast<std::ptrdiff_t>(2 * Channels)) {
    ++frame;
    for (unsigned c = 0; c < Channels; ++c) {
      const float next = Depth::Read(samples, frame * Channels + c);
      out[c] = here[c];
      out[Channels + c] = (here[c] + next) * 0.5f;
      here[c] = next;
    }
    out += 2 * Channels;
  }
  if (out < end)
    for (unsigned c = 0; c < Channels; ++c) out[c] = here[c];
  return phase + uint64_t{count} * (kPhaseOne / 2);
}

template <class Depth, unsigned Channels>
KSOUND_WIDE_LOOP uint64_t ResampleWhole(const uint8_t* samples, float* frames, uint32_t count,
                                        uint64_t phase, uint64_t) {
  const size_t first = static_cast<size_t>(phase >> kPhaseShift) * Channels;
  const size_t values = static_cast<size_t>(count) * Channels;
  for (size_t i = 0; i < values; ++i) frames[i] = Depth::Read(samples, first + i);
  return phase + (uint64_t{count} << kPhaseShift);
}

template <class Depth, unsigned Channels>
KSOUND_WIDE_LOOP void ConvertToPlanes(const uint8_t* samples, size_t first, uint32_t count,
                                      float* planes, size_t stride) {
  const size_t start = first * Channels;
  for (size_t n = 0; n < count; ++n)
    for (unsigned c = 0; c < Channels; ++c)
      planes[c * stride + n] = Depth::Convert(samples, start + n * Channels + c);
}

// The resampled frames and the accumulator never overlap; saying so lets
// these loops run several samples at a time, eight with AVX2 where the
// processor has it (the loader picks the version once).
#define KSOUND_NO_ALIAS __restrict__

KSOUND_WIDE_LOOP void PlaceMonoInStereo(const float* KSOUND_NO_ALIAS frames,
                                        float* KSOUND_NO_ALIAS accumulator, uint32_t count,
                                        const ChannelGains& gains) {
  const float left = gains.left;
  const float right = gains.right;
  for (size_t n = 0; n < count; ++n) {
    accumulator[2 * n] += frames[n] * left;
    accumulator[2 * n + 1] += frames[n] * right;
  }
}

KSOUND_WIDE_LOOP void PlaceStereoInStereo(const float* KSOUND_NO_ALIAS frames,
                                          float* KSOUND_NO_ALIAS accumulator, uint32_t count,
                                          const ChannelGains& gains) {
  const float left = gains.left;
  const float right = gains.right;
  for (size_t n = 0; n < count; ++n) {
    accumulator[2 * n] += frames[2 * n] * left;
    accumulator[2 * n + 1] += frames[2 * n + 1] * right;
  }
}

#undef KSOUND_NO_ALIAS
#undef KSOUND_WIDE_LOOP

template <class Depth>
MixKernels KernelsFor(unsigned sourceChannels) {
  if (sourceChannels == 1)
    return MixKernels{&ResampleLinearMono<Depth>, &ResampleDouble<Depth, 1>,
                      &ResampleWhole<Depth, 1>, &PlaceMonoInStereo, &ConvertToPlanes<Depth, 1>};
  return MixKernels{&ResampleLinear<Depth, 2>, &ResampleDouble<Depth, 2>, &ResampleWhole<Depth, 2>,
                    &PlaceStereoInStereo, &ConvertToPlanes<Depth, 2>};
}

std::atomic<Resampler> resamplerSetting{Resampler::kBandLimited};

}  // namespace

void SetResampler(Resampler resampler) {
  resamplerSetting.store(resampler, std::memory_order_relaxed);
}

Resampler CurrentResampler() { return resamplerSetting.load(std::memory_order_relaxed); }

MixKernels SelectMixKernels(unsigned sourceBits, unsigned sourceChannels) {
  if (sourceChannels != 1 && sourceChannels != 2)
    return MixKernels{nullptr, nullptr, nullptr, nullptr, nullptr};
  if (sourceBits == 8) return KernelsFor<Unsigned8>(sourceChannels);
  if (sourceBits == 16) return KernelsFor<Signed16>(sourceChannels);
  return MixKernels{nullptr, nullptr, nullptr, nullptr, nullptr};
}

}  // namespace ksound_portable
