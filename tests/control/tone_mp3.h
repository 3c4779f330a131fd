// Tone tracks for the end-to-end tests: a sine made by sox and encoded by
// lame, 22050 Hz mono (the rate of the primary buffer, so the mix carries the
// decoded samples without resampling). Each file is made once and kept in
// the build tree; later test processes read it back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ksound {

// The MP3 bytes of a sine of frequency Hz, seconds long, at half of full
// scale; empty, with a test failure, when sox or lame did not work.
std::vector<uint8_t> ToneMp3(int frequency, int seconds);

// Frames of an MPEG audio file that begins with a frame, counted by walking
// the headers up to the first byte run that is not one.
size_t Mp3FrameCount(const std::vector<uint8_t>& file);

}  // namespace ksound
