// One loaded sound effect: a static buffer holding its samples (voice 0) and
// seven duplicates sharing them, so that it can play up to eight times at once.
#pragma once

#include "ksound/com.h"
#include "platform/platform.h"

namespace ksound {

struct WavSound {
  static constexpr int kVoices = 8;
  static constexpr int kNoVoice = 8;

  // Voice 0 is created from the file, voices 1..7 duplicate it; a voice whose
  // duplication failed stays null and is skipped everywhere.
  IDirectSoundBuffer* voices[kVoices];
  // The device the voices were created on, with a reference of this sound's
  // own: the voices are released through it, then it, whichever sound system
  // is current by then and whatever became of the one that loaded the sound.
  IDirectSound* device;
  // Bytes of samples in voice 0, which its duplicates share.
  DWORD dataBytes;
  // Set once a lost voice has been restored and until the samples have been
  // written again (RecoverLostVoices); the sound does not play meanwhile.
  bool needsRefill;
  // A failed recovery has been reported: the next one is reported only once
  // a recovery has worked again.
  bool recoveryFailureReported;

  // Loads path into sound, a value-initialised WavSound. 1 or 0 (after printing why).
  // Voices created before a failure stay for the caller to free.
  static int Load(const KSoundPathChar* path, WavSound* sound);
  // Restores the lost voices of sound and writes its samples again from
  // path, as DirectSound's rule for a lost buffer has it; prints one line for
  // the recovery, or for its failure (once until one works). 1 when sound
  // can play: nothing was lost, or all of it is back.
  static int RecoverLostVoices(WavSound* sound, const KSoundPathChar* path);
  // Plays the lowest free voice from its start with pan and volume
  // (DirectSound units), looping when loop is non-zero.
  static void Play(WavSound* sound, LONG pan, LONG volume, int loop);
  // Stops the lowest-numbered playing voice.
  static void StopFirstPlaying(WavSound* sound);
  // Sets the volume of the lowest-numbered playing voice.
  static void SetPlayingVolume(WavSound* sound, LONG volume);
};

// 0..7, kNoVoice when every voice that is not lost plays, -1 for null.
int FindFreeVoice(WavSound* sound);
// 0..7, kNoVoice when no voice plays, -1 for null.
int FindPlayingVoice(WavSound* sound);

// The sound table's operations.
int LoadWavSound(const KSoundPathChar* path, WavSound** out);
void FreeWavSound(WavSound* sound);
int WavSoundBusy(WavSound* sound);

}  // namespace ksound
