// One side of bench/realtime-vs-sdl-mixer.sh: a game's sound in real time on
// our library, as the other side plays it on SDL_mixer. A looping music
// track and looping effects start at once; a frame loop calls FrameUpdate
// 60 times a second for the given seconds. At the end it prints the CPU
// time of the whole process (every thread, user and system) in seconds.
//
//   bench_realtime_ksound SECONDS MUSIC.mp3 EFFECT.wav...
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "ksound/ksound.h"
#include "ksound/os_file_system.h"
#include "realtime_run.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s SECONDS MUSIC.mp3 EFFECT.wav...\n", argv[0]);
    return 2;
  }
  const int frames = std::atoi(argv[1]) * 60;
  static int window;
  OsFileSystem files;
  ISound* sound = CreateSound();
  if (sound == nullptr || sound->Init(static_cast<HWND>(&window), &files) != 1) {
    std::fprintf(stderr, "no sound output\n");
    return 1;
  }
  sound->SetMusicVolume(10000);
  sound->PlayMusic(KSoundToUtf16(argv[2]).c_str(), /*loop*/ 1);
  std::vector<KSoundString> effects;
  for (int i = 3; i < argc; ++i) {
    effects.push_back(KSoundToUtf16(argv[i]));
    // Half volume, as the other side's.
    sound->PlaySound(effects.back().c_str(), /*pan*/ 0, /*volume*/ -600, /*loop*/ 1);
  }
  int playing = 0;
  for (const KSoundString& effect : effects) playing += sound->IsSoundPlaying(effect.c_str());
  if (playing != static_cast<int>(effects.size())) {
    std::fprintf(stderr, "not everything plays (%d of %zu effects)\n", playing, effects.size());
    sound->Release();
    return 1;
  }
  RunFrames(frames, [sound] { sound->FrameUpdate(); });
  sound->Release();
  std::printf("%.4f\n", ProcessCpuSeconds());
  return 0;
}
