/*
 * Caches loaded sounds in one array sorted by file token, so that a repeated effect costs a binary
 * search instead of a load. Lookup resolves the path, searches from the caller's hint and, on a
 * miss, opens a gap and loads into it. A lookup that ends with an entry may also trigger a sweep,
 * which frees idle sounds and closes up the array. Loading, freeing and the busy test are the
 * installed operations.
 */
#include "effects/sound_table.h"

#include <cstdlib>
#include <cstring>

#include "core/current.h"
#include "effects/wav_sound.h"

namespace ksound {

SoundTable::~SoundTable() { Clear(); }

void SoundTable::InstallOperations(SoundLoadOperation load, SoundFreeOperation free,
                                   SoundBusyOperation busy) {
  loadOperation = load;
  freeOperation = free;
  busyOperation = busy;
}

// A caller that passes token and hint back in saves the path resolution and most of the search.
// The returned pointer lasts only until a sweep or Clear frees the sound.
WavSound* SoundTable::Lookup(const KSoundPathChar* path, uintptr_t& token, int32_t& hint) {
  if (loadOperation == nullptr) return nullptr;
  HostFileSystem* fileSystem = CurrentHostFileSystem();
  if (fileSystem == nullptr) return nullptr;
  if (token == 0) {
    token = fileSystem->ResolveHostFile(path);
    if (token == 0) return nullptr;
  }

  const int32_t index = Search(hint, token);
  hint = index;
  if (index >= 0) {
    entries[index].lastUse = timeGetTime();
    // A failed load stays cached as a null sound and is not retried.
    WavSound* sound = entries[index].sound;
    AccessStep();
    return sound;
  }

  // Undoes Search's encoding of a miss: -4 means insert at 3.
  const int32_t at = -index - 1;
  hint = at;
  if (count == capacity) {
    if (capacity > INT32_MAX - kGrowth) return nullptr;
    const int32_t grown = capacity + kGrowth;
    void* moved = reallocate(entries, static_cast<size_t>(grown) * sizeof(SoundTableEntry));
    if (moved == nullptr) return nullptr;
    entries = static_cast<SoundTableEntry*>(moved);
    capacity = grown;
  }
  std::memmove(entries + at + 1, entries + at,
               static_cast<size_t>(count - at) * sizeof(SoundTableEntry));
  ++count;
  entries[at].key = token;
  entries[at].lastUse = timeGetTime();
  entries[at].sound = nullptr;

  WavSound* loaded = nullptr;
  // The entry is already in place, so a failed load leaves its null behind. The load must not
  // insert into this table, which could shift the entry away from at.
  if (loadOperation(path, &loaded) && loaded != nullptr) entries[at].sound = loaded;
  WavSound* sound = entries[at].sound;
  AccessStep();
  return sound;
}

void SoundTable::AccessStep() {
  if (count <= sizeThreshold) return;
  ++accessCounter;
  // With the default limits, the 513th lookup counted while the table holds over 256 entries
  // sweeps.
  if (accessCounter > sweepPeriod) Sweep();
}

int32_t SoundTable::Search(int32_t hint, uintptr_t key) const {
  if (count == 0) return -1;
  int32_t probe = hint >= 0 && hint < count ? hint : count / 2;
  int32_t lower = 0;
  int32_t upper = count - 1;

  // From the hint the next probe jumps 8 entries in the key's direction, which
  // finds a neighbour of the last key looked up in a probe or two; once the
  // range is that small the search halves it as usual.
  const uintptr_t first = entries[probe].key;
  if (key == first) return probe;
  if (key < first) {
    upper = probe - 1;
    probe -= 8;
  } else {
    lower = probe + 1;
    probe += 8;
  }
  // A jump stays inside a wide range: from hint 20 of 100 entries, lower is 21 and the probe 28.
  // In a narrow one it could overshoot, so the midpoint replaces it.
  if (lower + 8 >= upper) probe = lower + (upper - lower) / 2;

  while (lower < upper) {
    const uintptr_t probed = entries[probe].key;
    if (key == probed) return probe;
    if (probed < key) {
      lower = probe + 1;
    } else {
      upper = probe - 1;
    }
    probe = lower + (upper - lower) / 2;
  }
  // An empty range puts key at lower; a range of one still holds an entry not compared yet.
  if (lower > upper) return -lower - 1;
  const uintptr_t last = entries[lower].key;
  if (key < last) return -lower - 1;
  if (key > last) return -lower - 2;
  return lower;
}

void SoundTable::Sweep() { SweepAt(timeGetTime()); }

void SoundTable::SweepAt(DWORD now) {
  accessCounter = 0;
  if (count <= sizeThreshold) return;
  int32_t kept = 0;
  for (int32_t index = 0; index < count; ++index) {
    const SoundTableEntry entry = entries[index];
    // Signed, so that the wrap of the millisecond clock every 49.7 days does
    // not make a recent entry look ancient.
    const int32_t idle = static_cast<int32_t>(now - entry.lastUse);
    // Kept entries move down in order, so the array stays sorted, and kept never passes index, so
    // no unread entry is overwritten.
    if (idle < static_cast<int32_t>(kIdleMilliseconds) ||
        (busyOperation != nullptr && busyOperation(entry.sound))) {
      entries[kept++] = entry;
    } else if (freeOperation != nullptr) {
      freeOperation(entry.sound);
    }
  }
  count = kept;
}

void SoundTable::StopAll() {
  for (int32_t index = 0; index < count; ++index) {
    if (entries[index].sound != nullptr) WavSound::StopFirstPlaying(entries[index].sound);
  }
}

void SoundTable::Clear() {
  for (int32_t index = 0; index < count; ++index) {
    if (entries[index].sound != nullptr && freeOperation != nullptr) {
      freeOperation(entries[index].sound);
    }
    entries[index].sound = nullptr;
  }
  // Null entries with zero capacity let the next Lookup grow the table afresh.
  std::free(entries);
  entries = nullptr;
  count = 0;
  capacity = 0;
  accessCounter = 0;
}

}  // namespace ksound
