// Hooks of the portable build (not present in the Windows DLL).
//
// The portable build mixes in software, as DirectSound does on Windows: the
// primary buffer takes and reports the format the library sets on it
// (22050 Hz), while the mix runs in 16-bit stereo at the output's own rate.
// The environment variable KSOUND_OUTPUT, read when the sound device is made
// (ISound::Init), chooses where the mix goes, as KIND[@RATE][:PATH]:
//   unset or "device"  the sound card through SDL2, at the card's own rate
//                      (or "null" when none opens);
//   "null"             mixed in real time and discarded;
//   "wav:PATH"         mixed in real time into a 16-bit stereo PCM WAV file;
//   "manual", "manual:PATH"
//                      virtual time moved only by KSoundPortableAdvance,
//                      the mix optionally written to a WAV file at PATH;
//   "pull"             virtual time moved by KSoundPortablePull, which hands
//                      the mix back (the default on WebAssembly, where the
//                      page plays it);
//   "none"             no sound driver (Init fails).
// "null", "wav", "manual" and "pull" mix at 48000 Hz. "@RATE" after the kind (not
// after "none") names the rate instead, in whole Hz from 8000 to 192000:
// "manual@44100:out.wav", "wav@22050:x.wav", "null@48000", "device@44100"
// (SDL then converts to the card's rate). Any other value, "wav" without a
// path or a rate outside that range says so on standard error and gives no
// driver, as "none" does; a PATH that cannot be written says so there too,
// and Init fails with "DirectSoundCreate8 failed 0x80004005".
//
// KSOUND_SDL_PERIOD_MS sets how much the sound card is fed at a time, from
// 2.5 to 50 milliseconds ("2.5", "20"): longer periods wake the mixer less
// often, shorter ones hear changes sooner. Unset, it is the largest power
// of two of frames not above 10 ms (256 frames, 5.3 ms, at 48000 Hz). A
// value outside that range says so and falls back to the null output.
//
// Memory: an effect that plays at another rate than the output's is mixed
// from a copy of its samples at twice their rate, in floats, made as it
// first plays and kept as long as the effect is loaded: four times the
// memory of a 16-bit effect, eight times that of an 8-bit one (none for
// effects whose copy would pass 64 MiB, and none for music).
//
// Call the hooks from the game's thread.
#pragma once

#include "ksound/com.h"

#if !defined(_WIN32)
extern "C" {
// What IsIconic reports for window from now on (default: not minimised):
// the game's stand-in for minimising its window, which mutes music and new
// effects at the next ISound::FrameUpdate.
KSOUND_EXPORT void KSoundPortableSetWindowMinimised(void* window, int minimised);
// With KSOUND_OUTPUT=manual[@RATE][:PATH]: mixes the span of frames frames
// of the primary format (KSoundPortableAdvance(22050) is one second whatever
// the output's rate; fractions of an output frame are carried to the next
// call), moves every play cursor, signals the notifications passed and
// advances timeGetTime by the same span; returns once the threads woken are
// waiting again (bounded). Does nothing with the other outputs.
KSOUND_EXPORT void KSoundPortableAdvance(unsigned frames);
// With KSOUND_OUTPUT=pull[@RATE]: mixes count frames of the output's own
// rate (KSoundPortablePullRate(), 48000 unless named), writes them to frames
// as interleaved signed 16-bit stereo (2 * count samples), and moves the
// play cursors, the notifications and timeGetTime by their span, as
// KSoundPortableAdvance does. Returns count, or 0 with nothing written when
// no pull output plays (before ISound::Init, or with another output; time
// moves all the same). It waits for the library's threads as
// KSoundPortableAdvance does: on a web page, call it from a worker (the
// game's thread), not from the page's main thread.
KSOUND_EXPORT unsigned KSoundPortablePull(int16_t* frames, unsigned count);
// The frames per second of KSoundPortablePull's frames; 0 while no pull
// output is open.
KSOUND_EXPORT unsigned KSoundPortablePullRate(void);
}
#endif
