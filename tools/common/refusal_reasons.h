// Why the library refuses a music or effect file, in the words of the people
// who make the files. The verdict is the library's; these put its reason in
// words, looking at the file's bytes for what to name in them (the chunk in
// the way, the encoding) and what `ksound-asset fix` can do.
#pragma once

#include <cstdint>
#include <string>

#include "effects/wav_rules.h"
#include "music/mp3_acceptance.h"

namespace ksound_tools {

// For an MP3 the player refuses, by its reason: "begins with an ID3v2 tag;
// ...".
std::string ExplainMusicRefusal(const std::string& path, ksound::Mp3Refusal refusal);
// The same with the reason the player's rules give for the file's path and
// first bytes; "" when they open it.
std::string ExplainMusicRefusal(const std::string& path);
// For a WAV the effect loader refuses, by the library's verdict on it: "has a
// 20-byte format chunk; ...". A problem with the encoding comes before one
// with the layout; "" when the verdict is that it loads.
std::string ExplainEffectRefusal(const std::string& path, const ksound::WavVerdict& verdict);

// Why an effect of this many channels cannot play, with what to do about
// it; "" for one or two, which a sound buffer takes.
std::string ChannelCountProblem(int64_t channels);

// What the first bytes say the file is, when it is clearly not the kind
// wanted: "a WAV file", "an MP3 file", "text", "an AIFF file", ... or "".
std::string RecogniseFile(const std::string& path);

}  // namespace ksound_tools
