// Sound effects as a game plays them: one WAV effect at three pans and
// volumes, then on all eight of its voices at once.
//
//   play_effects EFFECT.wav
#include <ksound/ksound.h>
#include <ksound/os_file_system.h>

#include <cstdio>

#include "example_game.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s EFFECT.wav\n", argv[0]);
    return 2;
  }
  OsFileSystem files;
  ISound* sound = StartSoundSystem(files);
  if (sound == nullptr) return 1;
  const KSoundString effect = KSoundToUtf16(argv[1]);

  // Volume: hundredths of a decibel below full (0 full, -10000 silent).
  // Pan: -10000 left only, 0 centre, 10000 right only.
  struct Shot {
    int32_t pan;
    int32_t volume;
    const char* what;
  };
  const Shot shots[] = {
      {-10000, 0, "left, full volume"},
      {0, -600, "centre, 6 dB down"},
      {10000, -1200, "right, 12 dB down"},
  };
  int status = 0;
  for (const Shot& shot : shots) {
    sound->PlaySound(effect.c_str(), shot.pan, shot.volume, /*loop*/ 0);
    const int playing = sound->IsSoundPlaying(effect.c_str());
    std::printf("%s: %s\n", shot.what, playing ? "playing" : "not playing");
    if (!playing) status = 1;  // the file did not load (see the [Sound] line)
    RunFrames(sound, 30);
  }

  // Every effect has eight voices; here all eight loop at once, spread from
  // left to right, and a ninth call finds no free voice and is not heard.
  for (int voice = 0; voice < 9; ++voice)
    sound->PlaySound(effect.c_str(), -8000 + voice * 2000, -900, /*loop*/ 1);
  RunFrames(sound, 60);
  // StopSound stops one voice a call, the lowest-numbered playing one.
  int stops = 0;
  while (sound->IsSoundPlaying(effect.c_str()) && stops < 16) {
    sound->StopSound(effect.c_str());
    ++stops;
  }
  std::printf("eight looping voices, stopped with %d StopSound calls\n", stops);
  if (stops != 8) status = 1;

  sound->Release();
  return status;
}
