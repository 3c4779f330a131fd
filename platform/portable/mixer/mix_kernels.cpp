#include "platform/portable/mixer/mix_kernels.h"

#include <cstring>

namespace ksound_portable {
namespace {

// Sources are read as 16-bit signed values whatever their depth.
struct Unsigned8 {
  static int32_t Read(const uint8_t* samples, uint32_t index) {
    return (static_cast<int32_t>(samples[index]) - 128) * 256;
  }
};

struct Signed16 {
  static int32_t Read(const uint8_t* samples, uint32_t index) {
    int16_t value;
    std::memcpy(&value, samples + 2 * static_cast<size_t>(index), sizeof value);
    return value;
  }
};

// Interpolation weight: the top 15 bits of the fraction keep the product of a
// 16-bit difference and the weight inside 32 bits.
inline int32_t Weight(uint64_t phase) { return static_cast<int32_t>((phase >> 17) & 0x7FFF); }

template <class Depth, unsigned SourceChannels, bool Interpolate>
inline int32_t SourceValue(const uint8_t* samples, uint64_t phase, unsigned channel) {
  const uint32_t frame = static_cast<uint32_t>(phase >> kPhaseShift);
  const int32_t here = Depth::Read(samples, frame * SourceChannels + channel);
  if (!Interpolate) return here;
  const int32_t next = Depth::Read(samples, (frame + 1) * SourceChannels + channel);
  return here + (((next - here) * Weight(phase)) >> 15);
}

template <class Depth, unsigned SourceChannels, unsigned OutputChannels, bool Interpolate>
uint64_t MixRun(const uint8_t* samples, int32_t* accumulator, uint32_t count, uint64_t phase,
                uint64_t step, const ChannelGains& gains) {
  const int32_t left = gains.left;
  const int32_t right = gains.right;
  const int32_t mono = gains.mono;
  for (uint32_t n = 0; n < count; ++n) {
    if (OutputChannels == 2) {
      const int32_t first = SourceValue<Depth, SourceChannels, Interpolate>(samples, phase, 0);
      const int32_t second =
          SourceChannels == 2 ? SourceValue<Depth, SourceChannels, Interpolate>(samples, phase, 1)
                              : first;
      accumulator[2 * n] += (first * left) >> kGainShift;
      accumulator[2 * n + 1] += (second * right) >> kGainShift;
    } else if (SourceChannels == 2) {
      const int32_t sum = SourceValue<Depth, SourceChannels, Interpolate>(samples, phase, 0) +
                          SourceValue<Depth, SourceChannels, Interpolate>(samples, phase, 1);
      accumulator[n] += (sum * mono) >> (kGainShift + 1);
    } else {
      accumulator[n] += (SourceValue<Depth, SourceChannels, Interpolate>(samples, phase, 0) * mono) >>
                        kGainShift;
    }
    phase += step;
  }
  return phase;
}

template <class Depth, unsigned SourceChannels, unsigned OutputChannels>
MixKernels KernelsFor() {
  return MixKernels{&MixRun<Depth, SourceChannels, OutputChannels, true>,
                    &MixRun<Depth, SourceChannels, OutputChannels, false>};
}

template <class Depth>
MixKernels KernelsForDepth(unsigned sourceChannels, unsigned outputChannels) {
  if (sourceChannels == 1)
    return outputChannels == 1 ? KernelsFor<Depth, 1, 1>() : KernelsFor<Depth, 1, 2>();
  return outputChannels == 1 ? KernelsFor<Depth, 2, 1>() : KernelsFor<Depth, 2, 2>();
}

}  // namespace

MixKernels SelectMixKernels(unsigned sourceBits, unsigned sourceChannels, unsigned outputChannels) {
  const bool channelsKnown = (sourceChannels == 1 || sourceChannels == 2) &&
                             (outputChannels == 1 || outputChannels == 2);
  if (!channelsKnown) return MixKernels{nullptr, nullptr};
  if (sourceBits == 8) return KernelsForDepth<Unsigned8>(sourceChannels, outputChannels);
  if (sourceBits == 16) return KernelsForDepth<Signed16>(sourceChannels, outputChannels);
  return MixKernels{nullptr, nullptr};
}

}  // namespace ksound_portable
