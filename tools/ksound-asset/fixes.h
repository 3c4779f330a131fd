// ksound-asset fix: rewrites a music or effect file into one the library
// loads. Each fix writes to out (an OutputFile not yet committed) and says
// in `done` what it changed; on failure it says in `reason` why it cannot.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "output_file.h"

namespace ksound_asset {

// What the command line asks of a fix beyond the defaults.
struct FixOptions {
  // A stream whose format changes is cut there (else refused).
  bool cutAtChange = false;
  // An effect's samples converted with this gain, in dB; or, normalized,
  // with the gain that brings its loudest sample to full scale.
  bool levelled = false;
  double gainDb = 0;
  bool normalize = false;
};

// An MP3's frames of its first format, in order, without the tags and other
// bytes before, between and after them; the audio bytes unchanged. Where
// the format changes the stream is cut, when asked, or refused. refusal:
// why the file does not play as it is, for a refusal when there is nothing
// to remove.
bool FixMp3(const std::string& in, const FixOptions& options, const std::string& refusal,
            OutputFile& out, std::string& done, std::string& reason);

// A WAV with only the chunks the reader takes: PCM of 8 or 16 bits as it
// is; stereo IMA ADPCM with an 18-byte format chunk and the data size of
// its decoded PCM, as the game's files have; anything else libsndfile reads
// (float, 24/32-bit, other ADPCMs, mono IMA ADPCM, AIFF, FLAC), and any
// effect levelled by the options, converted to 16-bit PCM, saying what
// clips. What would still not fit a sound buffer is refused before any of
// it is written.
bool FixEffect(const std::string& in, const FixOptions& options, OutputFile& out, std::string& done,
               std::string& reason);

}  // namespace ksound_asset
