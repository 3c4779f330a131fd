// Test-only controls of the portable platform (not exported from the shared
// library): live-object counters, fault injection, lost buffers and an
// in-memory capture of the mixed output.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/platform.h"

namespace ksound_test {

struct LiveObjects {
  int devices;   // IDirectSound objects not yet destroyed
  int buffers;   // IDirectSoundBuffer objects (primary, secondary, duplicates)
  int notifies;  // IDirectSoundNotify objects
  int events;    // event handles not yet closed
  int threads;   // thread handles not yet closed, or threads not yet joined
};
LiveObjects CountLiveObjects();

inline bool operator==(const LiveObjects& a, const LiveObjects& b) {
  return a.devices == b.devices && a.buffers == b.buffers && a.notifies == b.notifies &&
         a.events == b.events && a.threads == b.threads;
}
inline bool operator!=(const LiveObjects& a, const LiveObjects& b) { return !(a == b); }
template <typename Stream>
Stream& operator<<(Stream& out, const LiveObjects& live) {
  out << "{devices " << live.devices << ", buffers " << live.buffers << ", notifies "
      << live.notifies << ", events " << live.events << ", threads " << live.threads << "}";
  return out;
}

// The next `count` calls of `operation` fail: HRESULT operations return
// `code`; CreateEventW and _beginthreadex return 0; WaitForMultipleObjects and
// WaitForSingleObject return WAIT_FAILED. Operation names are the Win32 and
// DirectSound names: "DirectSoundCreate", "SetCooperativeLevel",
// "CreateSoundBuffer", "DuplicateSoundBuffer", "SetFormat", "Lock", "Unlock",
// "Play", "Stop", "GetStatus", "SetCurrentPosition", "SetVolume", "SetPan",
// "QueryInterface", "SetNotificationPositions", "Restore", "CreateEventW",
// "_beginthreadex", "WaitForMultipleObjects", "WaitForSingleObject".
void FailNextCalls(const char* operation, int count, HRESULT code = DSERR_GENERIC);
void ClearFaults();

// The buffer reports DSBSTATUS_BUFFERLOST from now on; Lock and Play fail
// with DSERR_BUFFERLOST until its Restore. It stops playing; what it holds
// stays as it was.
void LoseBuffer(IDirectSoundBuffer* buffer);
// Every secondary buffer of every open device is lost, as LoseBuffer does,
// as when another program takes the sound card.
void LoseEveryBuffer();

// Starts keeping the mixed output of the manual output in memory
// (interleaved 16-bit stereo at the rate MixRate gives, whatever the primary
// format) and drops what was kept before.
void StartCapture();
// Everything mixed since StartCapture or the last TakeCapture.
std::vector<int16_t> TakeCapture();

// The primary buffer's format of the open device (zeros when none).
WAVEFORMATEX PrimaryFormat();
// The rate the open device mixes at (0 when none is open).
uint32_t MixRate();
// How many outputs (sound card, file, null, manual) have been opened since
// the process started.
int OutputOpens();

// Whether this build can play on a sound card (it was built with SDL2).
bool HasSoundCardOutput();

// How long, in all, KSoundPortableAdvance waits for the threads it woke to
// wait again before it gives up on them (real milliseconds; 2000 by default).
void SetAdvanceSettleBudget(unsigned milliseconds);

// Back to the defaults: no faults, no minimised windows, capture off, clock 0,
// the default settle budget; the clock is the one of the output KSOUND_OUTPUT
// names now, as if a device had just chosen it.
void ResetPlatform();

}  // namespace ksound_test
