// The game loop of ksound-play: one FrameUpdate per frame at 60 frames per
// second until the show is over or a stop is asked for.
#pragma once

#include <csignal>

#include "frame_clock.h"
#include "progress_line.h"
#include "show.h"
#include "sound_session.h"

namespace ksound_play {

// Returns the time reached, in seconds.
double RunShow(SoundSession& session, Show& show, FrameClock& clock, ProgressLine& progress,
               const volatile std::sig_atomic_t& stopRequested);

}  // namespace ksound_play
