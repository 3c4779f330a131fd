// What the MP3 player should make heard, built from its stream's own PCM,
// and the measures used to compare a capture with it where the mixer
// resamples.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ksound {

// The source-format samples heard in the first `frames` frames after Play
// of a stream whose passes (PlayerPcm) are given: from its first sample,
// looped the passes one after the other with nothing between them, played
// once the first pass and then silence. endFrame: played once, the frame
// after its last sample.
struct ExpectedStream {
  std::vector<int16_t> samples;  // interleaved, in the file's channels
  int64_t endFrame = -1;
};
ExpectedStream ExpectedFromStream(const std::vector<std::vector<int16_t>>& passes, int channels,
                                  bool loop, size_t frames);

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
