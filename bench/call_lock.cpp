// What the lock of the game's calls costs: taking and leaving it alone, and
// the cheapest calls of each interface, which do little else (SetPosition
// stores three numbers; IsSoundPlaying of a path the game's file system does
// not know asks it once and returns). With one thread the lock is never
// contended; with four, the threads take turns on one sound system, as a
// game calling from several threads does.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>

#include "core/call_lock.h"
#include "ksound/ksound.h"

namespace ksound {
namespace {

class NoFiles final : public HostFileSystem {
 public:
  HostFile* KSOUND_STDCALL OpenHostFile(const KSoundPathChar*) override { return nullptr; }
  uintptr_t KSOUND_STDCALL ResolveHostFile(const KSoundPathChar*) override { return 0; }
};

// One sound system for the whole program, in virtual time.
struct Game {
  Game() {
    setenv("KSOUND_OUTPUT", "manual", 1);
    sound = CreateSound();
    sound->Init(reinterpret_cast<HWND>(static_cast<uintptr_t>(1)), &files);
    void* out = nullptr;
    sound->QueryInterface(IID_IMusicControl, &out);
    control = static_cast<IMusicControl*>(out);
  }
  NoFiles files;
  ISound* sound = nullptr;
  IMusicControl* control = nullptr;
};

Game& TheGame() {
  static Game* game = new Game();
  return *game;
}

void BM_CallLockAlone(benchmark::State& state) {
  for (auto _ : state) {
    CallLock lock;
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_CallLockAlone);
BENCHMARK(BM_CallLockAlone)->Threads(4)->UseRealTime();

void BM_SetPosition(benchmark::State& state) {
  IMusicControl* control = TheGame().control;
  int32_t x = 0;
  for (auto _ : state) {
    ++x;
    control->SetPosition(1, x, x);
  }
}
BENCHMARK(BM_SetPosition);
BENCHMARK(BM_SetPosition)->Threads(4)->UseRealTime();

void BM_IsSoundPlayingUnknownPath(benchmark::State& state) {
  ISound* sound = TheGame().sound;
  const KSoundPathChar path[] = {'x', '.', 'w', 'a', 'v', 0};
  for (auto _ : state) benchmark::DoNotOptimize(sound->IsSoundPlaying(path));
}
BENCHMARK(BM_IsSoundPlayingUnknownPath);
BENCHMARK(BM_IsSoundPlayingUnknownPath)->Threads(4)->UseRealTime();

}  // namespace
}  // namespace ksound

BENCHMARK_MAIN();
