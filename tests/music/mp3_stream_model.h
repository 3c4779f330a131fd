// What the MP3 player should make heard, built from the decoder's own PCM:
// the refills that the stream makes of it half by half, and the measures used
// to compare a capture with them where the mixer resamples.
#pragma once

#include <cstdint>
#include <vector>

#include "mp3_files.h"

namespace ksound {

// The source-format samples heard in the first `periods` half-buffer periods
// after Play, for halves of halfBytes: the cleared half, then refill j in
// period j. Each refill takes whole frames until the half is full or the pass
// ends; a refill cut short is padded with silence and the next one starts the
// next pass (the stream rewinds). Played once, nothing is decoded after the
// refill that comes short: the halves after it are silence, and the buffer
// stops as the period after the last one holding decoded PCM starts (period
// j + 1 when refill j wrote samples, period j when it wrote none).
struct ExpectedStream {
  std::vector<int16_t> samples;  // interleaved, in the file's channels
  int heardPeriods = 0;          // periods before the stop (all when looped)
  int stopPeriod = -1;           // played once: the period at whose start it stops
  int refillsThatEnded = 0;
  size_t decodedSamplesHeard = 0;  // of the decoder's PCM, within the periods
};
ExpectedStream ExpectedFromDecoder(const DecodedMp3& decoded, uint32_t halfBytes, bool loop,
                                   int periods);

// Interleaved stereo at outputRate of interleaved samples at rate, band-limited
// to below the lower Nyquist frequency (mono is heard on both channels).
std::vector<int16_t> ResampleToStereo(const std::vector<int16_t>& samples, int channels,
                                      uint32_t rate, uint32_t outputRate, size_t outputFrames);

// Interleaved stereo at outputRate low-passed to 0.75 of the lower of the
// two Nyquist frequencies, where a band-limited mixer is flat: what lies
// above, in its transition band, is the mixer's own.
std::vector<int16_t> PassBandOf(const std::vector<int16_t>& stereo, uint32_t rate,
                                uint32_t outputRate);

// Correlation of a and b over frames [first, first + count) of interleaved
// stereo; 1 for two silent stretches, 0 for one silent and one not.
double Correlation(const std::vector<int16_t>& a, const std::vector<int16_t>& b, size_t first,
                   size_t count);

// Root mean square of frames [first, first + count) of interleaved stereo.
double Rms(const std::vector<int16_t>& samples, size_t first, size_t count);

}  // namespace ksound
