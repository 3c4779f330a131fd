// ksound-asset fix: rewrites a music or effect file into one the library
// loads. Each fix writes to out (an OutputFile not yet committed) and says
// in `done` what it changed; on failure it says in `reason` why it cannot.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "output_file.h"

namespace ksound_asset {

// Walks frame after frame from start; where the last one ends (at most
// size, the end of the file). FixMp3 keeps the bytes up to there.
uint64_t EndOfFrames(std::FILE* file, uint64_t start, uint64_t size);

// An MP3 from its first frame header (after an ID3v2 tag or other bytes)
// to the end of its last frame, the audio bytes unchanged.
bool FixMp3(const std::string& in, OutputFile& out, std::string& done, std::string& reason);

// A WAV with only the chunks the reader takes: PCM of 8 or 16 bits as it
// is; stereo IMA ADPCM with an 18-byte format chunk and the data size of
// its decoded PCM, as the game's files have; anything else libsndfile reads
// (float, 24/32-bit, other ADPCMs, mono IMA ADPCM, AIFF, FLAC) converted to
// 16-bit PCM.
bool FixEffect(const std::string& in, OutputFile& out, std::string& done, std::string& reason);

}  // namespace ksound_asset
