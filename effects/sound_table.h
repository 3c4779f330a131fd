// The cache of loaded sound effects, keyed by the host file system's identity
// token of each file and kept sorted for binary search. Sounds are loaded on
// first use (failed loads are remembered) and swept when idle.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "ksound/com.h"
#include "platform/platform.h"

namespace ksound {

struct WavSound;

struct SoundTableEntry {
  uintptr_t key;    // identity token, compared as an unsigned number
  DWORD lastUse;    // timeGetTime of the last lookup that found or created it
  WavSound* sound;  // null when the load failed
};

typedef int (*SoundLoadOperation)(const KSoundPathChar* path, WavSound** out);
typedef void (*SoundFreeOperation)(WavSound* sound);
typedef int (*SoundBusyOperation)(WavSound* sound);

class SoundTable {
 public:
  SoundTable() = default;
  ~SoundTable();
  SoundTable(const SoundTable&) = delete;
  SoundTable& operator=(const SoundTable&) = delete;

  void InstallOperations(SoundLoadOperation load, SoundFreeOperation free, SoundBusyOperation busy);

  // The sound for path, loaded on first use, or null. token (0: resolve path
  // first) and hint (an entry index to start the search at) are in/out.
  WavSound* Lookup(const KSoundPathChar* path, uintptr_t& token, int32_t& hint);
  // Index of key, or -(insertion point) - 1; probes from hint first.
  int32_t Search(int32_t hint, uintptr_t key) const;
  // Frees the sounds idle for 100 s or more that are not playing.
  void Sweep();
  // Sweep as of the millisecond time now (Sweep passes timeGetTime).
  void SweepAt(DWORD now);
  // Stops the lowest-numbered playing voice of every loaded sound.
  void StopAll();
  // Frees every sound and the entry array.
  void Clear();

  static constexpr DWORD kIdleMilliseconds = 100000;
  static constexpr int32_t kGrowth = 64;

  SoundTableEntry* entries = nullptr;
  int32_t capacity = 0;
  int32_t count = 0;
  int32_t accessCounter = 0;
  int32_t sweepPeriod = 512;
  int32_t sizeThreshold = 256;
  SoundLoadOperation loadOperation = nullptr;
  SoundFreeOperation freeOperation = nullptr;
  SoundBusyOperation busyOperation = nullptr;
  // How the entry array grows; a test puts a failing one here to see that a
  // refused growth leaves the table as it was.
  void* (*reallocate)(void* block, size_t bytes) = std::realloc;

 private:
  void AccessStep();
};

}  // namespace ksound
