// The other side of bench/realtime-vs-sdl-mixer.sh: the same game's sound on
// SDL_mixer, linked as a black box: the music track streamed and the
// effects (converted to the card's format when they load) looping, on
// channels at half volume, with a frame loop of 60 frames a second for the
// given seconds. At the end it prints the CPU time of the whole process
// (every thread, user and system) in seconds.
//
//   bench_realtime_sdl_mixer SECONDS RATE PERIOD_FRAMES MUSIC.mp3 EFFECT.wav...
#include <SDL.h>
#include <SDL_mixer.h>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "realtime_run.h"

int main(int argc, char** argv) {
  if (argc < 6) {
    std::fprintf(stderr, "usage: %s SECONDS RATE PERIOD_FRAMES MUSIC.mp3 EFFECT.wav...\n", argv[0]);
    return 2;
  }
  const int frames = std::atoi(argv[1]) * 60;
  if (SDL_Init(SDL_INIT_AUDIO) != 0 || (Mix_Init(MIX_INIT_MP3) & MIX_INIT_MP3) == 0 ||
      Mix_OpenAudio(std::atoi(argv[2]), AUDIO_S16SYS, 2, std::atoi(argv[3])) != 0) {
    std::fprintf(stderr, "SDL_mixer: %s\n", Mix_GetError());
    return 1;
  }
  Mix_Music* music = Mix_LoadMUS(argv[4]);
  std::vector<Mix_Chunk*> effects;
  for (int i = 5; i < argc; ++i) effects.push_back(Mix_LoadWAV(argv[i]));
  Mix_AllocateChannels(static_cast<int>(effects.size()));
  bool started = music != nullptr && Mix_PlayMusic(music, -1) == 0;
  for (size_t i = 0; i < effects.size() && started; ++i) {
    started = effects[i] != nullptr && Mix_PlayChannel(static_cast<int>(i), effects[i], -1) >= 0;
    Mix_Volume(static_cast<int>(i), MIX_MAX_VOLUME / 2);
  }
  if (!started) {
    std::fprintf(stderr, "SDL_mixer: %s\n", Mix_GetError());
    return 1;
  }
  RunFrames(frames, [] {});
  Mix_HaltChannel(-1);
  Mix_HaltMusic();
  for (Mix_Chunk* effect : effects) Mix_FreeChunk(effect);
  Mix_FreeMusic(music);
  Mix_CloseAudio();
  Mix_Quit();
  SDL_Quit();
  std::printf("%.4f\n", ProcessCpuSeconds());
  return 0;
}
