// Why the library refuses a music or effect file, in the words of the people
// who make the files. The library itself only says that it refused (and the
// tools take its verdict from it); these look at the file's first bytes to
// say which of its rules the file breaks and what `ksound-asset fix` can do.
#pragma once

#include <string>

namespace ksound_tools {

// For an MP3 the player refused: "begins with an ID3v2 tag; ...".
std::string ExplainMusicRefusal(const std::string& path);
// For a WAV the effect loader refused: "has a 20-byte format chunk; ...".
std::string ExplainEffectRefusal(const std::string& path);

// What the first bytes say the file is, when it is clearly not the kind
// wanted: "a WAV file", "an MP3 file", "text", "an AIFF file", ... or "".
std::string RecogniseFile(const std::string& path);

}  // namespace ksound_tools
