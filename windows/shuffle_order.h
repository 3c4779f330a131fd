// The playlist orders that a controller's reshuffles give, driven through the
// public interfaces only, so that the same scenario runs on the Windows DLL
// under Wine and on the portable library and the two can be compared.
#pragma once

#include <string>
#include <vector>

#include "ksound/ksound.h"

// Registers five tracks whose files cannot be opened (each is then over at
// once, so the controller moves through its playlist frame by frame), one
// zone playing them, and runs frames; gives each new zone report that
// Dump(1) shows, as ASCII with the line ends written "|". sound is a fresh
// sound system; Init is not needed.
std::vector<std::string> ShuffleOrders(ISound* sound, int frames);

// Frames the comparison runs: some thirty passes through the playlist.
constexpr int kShuffleFrames = 300;
