/*
 * Drives a show frame by frame, with the sound update between the show's two frame hooks; the
 * check for the end comes before a frame's work, so the time returned does not count an unplayed
 * frame.
 */
#include "render_loop.h"

namespace ksound_play {

double RunShow(SoundSession& session, Show& show, FrameClock& clock, ProgressLine& progress,
               const volatile std::sig_atomic_t& stopRequested) {
  show.Start(session);
  uint64_t frame = 0;
  for (;; ++frame) {
    const double seconds = FrameSeconds(frame);
    if (stopRequested != 0 || show.Over(session, seconds)) break;
    show.BeforeFrame(session, seconds);
    session.Sound()->FrameUpdate();
    show.AfterFrame(session, seconds);
    if (progress.Due(seconds)) progress.Update(seconds, show.Status());
    clock.EndFrame(frame);
  }
  const double reached = FrameSeconds(frame);
  progress.Finish();
  return reached;
}

}  // namespace ksound_play
