// How long an MP3 file plays: the ISound interface has no way to ask whether
// the music still plays, so the player works out when it ends from the
// file's frame headers.
#pragma once

#include <cstdint>
#include <string>

namespace ksound_play {

struct Mp3Length {
  uint64_t frames = 0;      // Layer III frames found in a row from the start
  uint64_t samples = 0;     // per channel, in all those frames
  uint32_t sampleRate = 0;  // of the first frame; 0 when none was found
  uint32_t channels = 0;
  double seconds = 0;
};

// Walks the frame headers of the Layer III stream in bytes, from the start
// of the file, as the player reads it (an ID3v2 tag there is not a frame), up
// to the first thing that is not a frame.
Mp3Length MeasureMp3(const uint8_t* bytes, size_t size);
// Measures the file, reading only its frame headers; false when it cannot be
// read. A stop signal ends the walk early.
bool MeasureMp3File(const std::string& path, Mp3Length& length);

// Music is heard one half of the stream buffer after it opens, since that
// half plays silent first; a half is a whole number of 4608-byte blocks that
// holds at least a second of 16-bit PCM.
double StreamLatencySeconds(uint32_t sampleRate, uint32_t channels);

// When the player stops a track played once, from its start. After the
// silent first half, the file's PCM fills one half after another, the last
// in part; the buffer plays on until that last half has been heard and stops
// as the next one begins. The track itself is heard from the latency for its
// own length; between its end and the stop the rest of its last half is
// silence. A file with no frames stops after the silent half.
double PlayedOnceEndSeconds(const Mp3Length& length);

}  // namespace ksound_play
