/*
 * Names the assets and paces the frame loop that the scenarios share.
 */
#include "host_session.h"

#include <windows.h>

const wchar_t kEffectPath[] = L"tone.wav";
const wchar_t kNarrowEffectPath[] = L"tone8.wav";
const wchar_t kMusicPath[] = L"music.mp3";
const wchar_t kLoopedMusicPath[] = L"loop.mp3";

int HostSession::RunFrames(int count, const std::function<bool()>& perFrame) {
  const double framePeriod = 1000.0 / 60.0;
  double deadline = timeline.Now();
  for (int frame = 0; frame < count; ++frame) {
    window.PumpMessages();
    sound->FrameUpdate();
    if (perFrame && !perFrame()) return frame + 1;
    // The deadline moves by whole periods, so a wait of 16.6 ms cut to 16 is made up in the next
    // frame.
    deadline += framePeriod;
    const double wait = deadline - timeline.Now();
    if (wait > 0) Sleep(static_cast<DWORD>(wait));
  }
  return count;
}
