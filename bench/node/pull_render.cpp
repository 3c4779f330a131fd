// How fast the library renders a game's sound through the pull output: a
// looped MP3 and an effect started every tenth of a second (eight voices at
// different pans, so several always overlap), FrameUpdate at 60 frames per
// second, the mix pulled 512 frames at a time as a page's audio callback
// would. It prints the real time taken per second of mix and a checksum of
// the frames, so that two builds (WebAssembly with and without -msimd128,
// or native) can be compared for speed and for sameness.
//
// usage: pull_render MUSIC.mp3 EFFECT.wav SECONDS
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "ksound/ksound.h"
#include "ksound/os_file_system.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: pull_render MUSIC.mp3 EFFECT.wav SECONDS\n");
    return 1;
  }
  const double seconds = std::atof(argv[3]);
  setenv("KSOUND_OUTPUT", "pull", 1);
  OsFileSystem files;
  ISound* sound = CreateSound();
  HWND window = reinterpret_cast<HWND>(static_cast<uintptr_t>(1));
  if (sound == nullptr || sound->Init(window, &files) != 1) {
    std::fprintf(stderr, "pull_render: no sound system\n");
    return 4;
  }
  const KSoundString music = KSoundToUtf16(argv[1]);
  const KSoundString effect = KSoundToUtf16(argv[2]);
  sound->SetMusicVolume(10000);
  sound->PlayMusic(music.c_str(), 1);

  const unsigned rate = KSoundPortablePullRate();
  const uint64_t total = static_cast<uint64_t>(seconds * rate);
  constexpr unsigned kBlock = 512;
  std::vector<int16_t> block(2 * kBlock);
  uint64_t checksum = 1469598103934665603u;  // FNV-1a over the samples
  uint64_t pulled = 0;
  uint64_t nextFrame = 0;
  uint64_t nextEffect = 0;
  int effects = 0;
  const auto start = std::chrono::steady_clock::now();
  while (pulled < total) {
    if (pulled >= nextFrame) {
      sound->FrameUpdate();
      nextFrame += rate / 60;
    }
    if (pulled >= nextEffect) {
      sound->PlaySound(effect.c_str(), (effects % 9 - 4) * 2500, -600, 0);
      ++effects;
      nextEffect += rate / 10;
    }
    if (KSoundPortablePull(block.data(), kBlock) != kBlock) {
      std::fprintf(stderr, "pull_render: the pull output stopped\n");
      return 4;
    }
    for (const int16_t sample : block)
      checksum = (checksum ^ static_cast<uint16_t>(sample)) * 1099511628211u;
    pulled += kBlock;
  }
  const double took =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  sound->Release();
  std::printf("%.1f s of mix at %u Hz in %.3f s: %.2f ms per second of mix, checksum %016llx\n",
              static_cast<double>(pulled) / rate, rate, took, took * 1000 / (pulled / double(rate)),
              static_cast<unsigned long long>(checksum));
  return 0;
}
