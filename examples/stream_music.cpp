// Music as a game streams it: an MP3 file looped, faded out by lowering the
// music volume frame by frame, then stopped.
//
//   stream_music MUSIC.mp3 [SECONDS]
#include <ksound/ksound.h>
#include <ksound/os_file_system.h>

#include <cstdio>
#include <cstdlib>

#include "example_game.h"

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: %s MUSIC.mp3 [SECONDS]\n", argv[0]);
    return 2;
  }
  const int seconds = argc == 3 ? std::atoi(argv[2]) : 6;
  OsFileSystem files;
  ISound* sound = StartSoundSystem(files);
  if (sound == nullptr) return 1;

  // Music volume runs 0 (silent) to 10000 (full), one hundredth of a decibel
  // a step. It starts at 0: set it once after Init.
  sound->SetMusicVolume(10000);
  // Streamed on the library's own worker thread, repeated at the end of the
  // file (loop 1). A file that cannot be played prints a [Sound] line.
  const KSoundString music = KSoundToUtf16(argv[1]);
  sound->PlayMusic(music.c_str(), /*loop*/ 1);
  std::printf("playing %s for %d s\n", argv[1], seconds);

  // Full volume, then over the last second down to 6000, 40 dB below full:
  // the scale counts decibels, so a straight ramp of the volume fades evenly
  // to the ear.
  const int frames = seconds * 60;
  const int fadeFrames = 60;
  RunFrames(sound, frames, [&](int frame) {
    const int fadeFrame = frame - (frames - fadeFrames);
    if (fadeFrame >= 0) sound->SetMusicVolume(10000 - 4000 * fadeFrame / fadeFrames);
  });
  sound->StopMusic();

  sound->Release();
  return 0;
}
