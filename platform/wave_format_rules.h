// What a DirectSound secondary buffer takes: the wave formats and sizes it is
// created with. The portable DirectSound refuses by these rules, and the
// library explains its refusals of effect files by them; on Windows the
// system's DirectSound decides for itself.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace ksound {

constexpr uint32_t kLowestBufferRate = DSBFREQUENCY_MIN;
constexpr uint32_t kHighestBufferRate = DSBFREQUENCY_MAX;
constexpr uint32_t kSmallestBufferBytes = DSBSIZE_MIN;
constexpr uint32_t kLargestBufferBytes = DSBSIZE_MAX;

inline bool IsBufferRate(uint32_t rate) {
  return rate >= kLowestBufferRate && rate <= kHighestBufferRate;
}
inline bool IsBufferSampleWidth(uint32_t bits) { return bits == 8 || bits == 16; }
inline bool IsBufferChannelCount(uint32_t channels) { return channels == 1 || channels == 2; }

// The first rule a format breaks, in the order DirectSound checks them.
enum class WaveFormatFault {
  kNone,
  kDescribesNoSound,  // no channels, no sample bits or no block align
  kRate,              // outside kLowestBufferRate..kHighestBufferRate
  kNotPcm,            // a format tag other than WAVE_FORMAT_PCM
  kBlockAlign,        // not the channels times the bytes of a sample
  kSampleWidth,       // neither 8 nor 16 bits
  kChannelCount,      // more than two channels
};

inline WaveFormatFault FindWaveFormatFault(const WAVEFORMATEX& format) {
  if (format.nChannels == 0 || format.wBitsPerSample == 0 || format.nBlockAlign == 0)
    return WaveFormatFault::kDescribesNoSound;
  if (!IsBufferRate(format.nSamplesPerSec)) return WaveFormatFault::kRate;
  if (format.wFormatTag != WAVE_FORMAT_PCM) return WaveFormatFault::kNotPcm;
  if (format.nBlockAlign != format.nChannels * ((format.wBitsPerSample + 7) / 8))
    return WaveFormatFault::kBlockAlign;
  if (!IsBufferSampleWidth(format.wBitsPerSample)) return WaveFormatFault::kSampleWidth;
  if (!IsBufferChannelCount(format.nChannels)) return WaveFormatFault::kChannelCount;
  return WaveFormatFault::kNone;
}

enum class BufferBytesFault {
  kNone,
  kOutOfRange,       // outside kSmallestBufferBytes..kLargestBufferBytes
  kBelowBlockAlign,  // less than one frame of the format
};

inline BufferBytesFault FindBufferBytesFault(uint32_t bytes, const WAVEFORMATEX& format) {
  if (bytes < kSmallestBufferBytes || bytes > kLargestBufferBytes)
    return BufferBytesFault::kOutOfRange;
  if (bytes < format.nBlockAlign) return BufferBytesFault::kBelowBlockAlign;
  return BufferBytesFault::kNone;
}

}  // namespace ksound
