/*
 * Checks a table that keeps loaded sounds in an array sorted by file token, looks them up with a
 * hinted binary search and drops idle ones in a sweep. Most tests go through the fixture's Lookup,
 * which resolves a path to a token and then finds or inserts the entry. Loading, freeing and busy
 * queries go to recording functions, and the assertions read back what these logged. The search
 * and sweep tests fill the entry array by hand, to control keys and last-use times exactly. The
 * table must be cleared while the recorder is still attached, because clearing calls the recording
 * free function.
 */
#include "effects/sound_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "core/utf16.h"
#include "effects/wav_sound.h"
#include "effects_fixture.h"

namespace ksound {

namespace {

// Operations that record what the table asks of them. The sounds are plain
// zeroed WavSound records without voices.
struct Recorder {
  std::vector<std::string> loads;
  std::vector<WavSound*> frees;
  std::set<WavSound*> busy;
  bool loadFails = false;
};
// The operations are plain functions with no context argument, so they reach the running test's
// record through this pointer.
Recorder* recorder = nullptr;

int RecordLoad(const KSoundPathChar* path, WavSound** out) {
  // The path is logged before the failure check, so refused loads count as attempts too.
  recorder->loads.push_back(Utf16ToUtf8(path));
  if (recorder->loadFails) return 0;
  *out = new WavSound();
  return 1;
}

void RecordFree(WavSound* sound) {
  // Logged before the delete; tests later compare these pointers but never dereference them. A
  // null sound from a failed load is logged as well, and deleting null does nothing.
  recorder->frees.push_back(sound);
  delete sound;
}

int RecordBusy(WavSound* sound) { return recorder->busy.count(sound) ? 1 : 0; }

// Fails as realloc does, leaving the old block untouched, so the table can go on using its current
// array.
void* RefuseToGrow(void*, size_t) { return nullptr; }

// The table alone, on the current context's files.
class SoundTableTest : public EffectsContextTest {
 protected:
  void SetUp() override {
    EffectsContextTest::SetUp();
    // If this assertion fails, the test body is skipped but TearDown still runs, then on a table
    // without operations.
    ASSERT_EQ(context->DeviceCreated(), 1);
    recorder = &record;
    table.InstallOperations(RecordLoad, RecordFree, RecordBusy);
  }
  void TearDown() override {
    // Entries left by the test are freed through RecordFree, which dereferences recorder, so this
    // must come before the pointer is cleared.
    table.Clear();
    recorder = nullptr;
    EffectsContextTest::TearDown();
  }

  // Registers name with token and looks it up as the sound system does.
  WavSound* Lookup(const std::string& name, int32_t* hintOut = nullptr) {
    // A zero token makes the table resolve the path itself; a nonzero one is used as the key
    // directly.
    uintptr_t token = 0;
    int32_t hint = 0;
    WavSound* sound = table.Lookup(Path(name).c_str(), token, hint);
    if (hintOut != nullptr) *hintOut = hint;
    return sound;
  }

  void AddFile(const std::string& name, uintptr_t token) { files.AddFile(name, {0}, token); }

  std::vector<uintptr_t> Keys() const {
    std::vector<uintptr_t> keys;
    for (int32_t i = 0; i < table.count; ++i) keys.push_back(table.entries[i].key);
    return keys;
  }

  Recorder record;
  SoundTable table;
};

TEST_F(SoundTableTest, FirstLookupInsertsAndLoadsThenFinds) {
  AddFile("a.wav", 500);
  int32_t hint = -7;
  WavSound* first = Lookup("a.wav", &hint);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(hint, 0) << "inserted at index 0";
  EXPECT_EQ(record.loads, std::vector<std::string>{"a.wav"});
  ASSERT_EQ(table.count, 1);
  EXPECT_EQ(table.entries[0].key, 500u);
  // An exact match needs a clock that stands still between the lookup and this call.
  EXPECT_EQ(table.entries[0].lastUse, timeGetTime());

  EXPECT_EQ(Lookup("a.wav", &hint), first);
  EXPECT_EQ(hint, 0);
  EXPECT_EQ(record.loads.size(), 1u) << "found without loading";
  EXPECT_EQ(files.resolveCalls, 2) << "each lookup resolves its path";
}

TEST_F(SoundTableTest, LookupStampsTheTimeOfUse) {
  AddFile("a.wav", 1);
  Lookup("a.wav");
  const DWORD start = timeGetTime();
  AdvanceClockTo(start, 250);
  Lookup("a.wav");
  EXPECT_EQ(table.entries[0].lastUse, start + 250);
}

TEST_F(SoundTableTest, GivenTokenIsNotResolvedAgain) {
  AddFile("a.wav", 77);
  uintptr_t token = 77;
  int32_t hint = 0;
  EXPECT_NE(table.Lookup(Path("a.wav").c_str(), token, hint), nullptr);
  EXPECT_EQ(files.resolveCalls, 0);
}

TEST_F(SoundTableTest, UnresolvedPathInsertsNothing) {
  EXPECT_EQ(Lookup("unknown.wav"), nullptr);
  EXPECT_EQ(table.count, 0);
  EXPECT_TRUE(record.loads.empty());
}

TEST_F(SoundTableTest, WithoutOperationsNothingHappens) {
  SoundTable bare;
  AddFile("a.wav", 1);
  uintptr_t token = 0;
  int32_t hint = 0;
  // The refusal comes before the path is resolved, which is why resolveCalls stays 0.
  EXPECT_EQ(bare.Lookup(Path("a.wav").c_str(), token, hint), nullptr);
  EXPECT_EQ(bare.count, 0);
  EXPECT_EQ(files.resolveCalls, 0);
}

TEST_F(SoundTableTest, FailedLoadIsCachedAndNotRetried) {
  AddFile("bad.wav", 9);
  record.loadFails = true;
  EXPECT_EQ(Lookup("bad.wav"), nullptr);
  // Loading would succeed from here on, so a retry would show up as a second load and a non-null
  // sound.
  record.loadFails = false;
  EXPECT_EQ(Lookup("bad.wav"), nullptr);
  EXPECT_EQ(record.loads.size(), 1u);
  ASSERT_EQ(table.count, 1);
  EXPECT_EQ(table.entries[0].sound, nullptr);
}

TEST_F(SoundTableTest, KeysStaySortedAsUnsignedNumbers) {
  std::vector<uintptr_t> tokens = {0x80000000u, 5, 0xFFFFFFFFu, 0x7FFFFFFFu, 0x80000001u, 1, 300};
  // With 64-bit tokens the 32-bit values above are all positive even when read as signed, so keys
  // with the real top bit set are needed to expose a signed comparison.
  if (sizeof(uintptr_t) > 4) {
    tokens.push_back(static_cast<uintptr_t>(~static_cast<uintptr_t>(0)));
    tokens.push_back(static_cast<uintptr_t>(1) << (sizeof(uintptr_t) * 8 - 1));
  }
  std::mt19937 random(7);
  for (int round = 0; round < 5; ++round) {
    std::shuffle(tokens.begin(), tokens.end(), random);
    table.Clear();
    for (size_t i = 0; i < tokens.size(); ++i) {
      AddFile("f" + std::to_string(tokens[i]), tokens[i]);
      ASSERT_NE(Lookup("f" + std::to_string(tokens[i])), nullptr);
    }
    std::vector<uintptr_t> sorted = tokens;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(Keys(), sorted);
    for (uintptr_t token : tokens) {
      int32_t hint = 0;
      Lookup("f" + std::to_string(token), &hint);
      EXPECT_EQ(table.entries[hint].key, token);
    }
  }
}

TEST_F(SoundTableTest, GrowsBy64) {
  for (int i = 0; i < 65; ++i) {
    // Tokens fall from 1000 to 936, so each new entry goes in at index 0 and shifts all the
    // others. The 65th insertion is the first to need a second step of 64.
    AddFile("f" + std::to_string(i), 1000 - i);
    Lookup("f" + std::to_string(i));
    EXPECT_EQ(table.capacity, i < 64 ? 64 : 128) << "after " << i + 1 << " entries";
  }
  EXPECT_EQ(table.count, 65);
}

TEST_F(SoundTableTest, RefusedGrowthLeavesTheTableAsItWas) {
  for (int i = 0; i < 64; ++i) {
    AddFile("f" + std::to_string(i), 10 + i);
    Lookup("f" + std::to_string(i));
  }
  const std::vector<uintptr_t> before = Keys();
  const SoundTableEntry* entries = table.entries;
  table.reallocate = RefuseToGrow;
  // Token 1 sorts below the existing 10 to 73, so its place is index 0; entries shifted before the
  // growth was refused would show up in the key comparison.
  AddFile("new.wav", 1);
  EXPECT_EQ(Lookup("new.wav"), nullptr);
  EXPECT_EQ(table.entries, entries);
  EXPECT_EQ(table.count, 64);
  EXPECT_EQ(table.capacity, 64);
  EXPECT_EQ(Keys(), before);
  EXPECT_EQ(record.loads.size(), 64u) << "nothing is loaded without a place for it";
  EXPECT_NE(Lookup("f3"), nullptr) << "existing entries are still found";
}

// Search gives what a plain binary search gives, whatever the hint.
TEST(SoundTableSearch, EqualsPlainBinarySearchForEveryHint) {
  std::mt19937_64 random(2024);
  for (int round = 0; round < 300; ++round) {
    // The first 40 rounds take sizes 0 to 39 in turn, so the empty and smallest tables are covered
    // whatever the random numbers give.
    const int32_t count = round < 40 ? round : static_cast<int32_t>(random() % 400);
    std::set<uintptr_t> unique;
    // Dense keys make many neighbours; some keys have the top bit set.
    while (static_cast<int32_t>(unique.size()) < count) {
      // The range is wider than count (35 values for 10 keys), so the loop can always find enough
      // distinct keys.
      uintptr_t key = static_cast<uintptr_t>(random() % (static_cast<uint64_t>(count) * 3 + 5));
      if (random() % 4 == 0) key |= static_cast<uintptr_t>(1) << (sizeof(uintptr_t) * 8 - 1);
      unique.insert(key);
    }
    const std::vector<uintptr_t> keys(unique.begin(), unique.end());
    SoundTable table;
    table.entries =
        static_cast<SoundTableEntry*>(std::malloc((keys.size() + 1) * sizeof(SoundTableEntry)));
    // No operations are installed and the sounds are null, since Search needs only the keys.
    table.capacity = table.count = count;
    for (int32_t i = 0; i < count; ++i) table.entries[i] = SoundTableEntry{keys[i], 0, nullptr};

    std::vector<uintptr_t> queries(keys.begin(), keys.end());
    for (uintptr_t key : keys) {
      // Neighbours probe the gaps between keys and both ends; the subtraction wraps, so key 0 also
      // queries the largest value.
      queries.push_back(key + 1);
      queries.push_back(key - 1);
    }
    queries.push_back(0);
    queries.push_back(~static_cast<uintptr_t>(0));
    for (uintptr_t key : queries) {
      const auto at = std::lower_bound(keys.begin(), keys.end(), key);
      const int32_t below = static_cast<int32_t>(at - keys.begin());
      // A missing key gives -(insertion index) - 1. With keys 5 and 9, searching 9 gives 1, 7
      // gives -2 and 0 gives -1, so a miss at the front differs from a hit at index 0.
      const int32_t expected = at != keys.end() && *at == key ? below : -below - 1;
      for (int trial = 0; trial < 6; ++trial) {
        int32_t hint;
        switch (trial) {
          case 0:
            hint = -1;
            break;
          case 1:
            hint = count;
            break;
          case 2:
            hint = below;
            break;  // a neighbour of the key
          case 3:
            hint = std::max(0, below - 9);
            break;
          default:
            // Ranges from -2 to count + 1, so hints outside the array must be tolerated as well.
            hint = static_cast<int32_t>(random() % (count + 4)) - 2;
            break;
        }
        ASSERT_EQ(table.Search(hint, key), expected)
            << "count " << count << ", key " << key << ", hint " << hint;
      }
    }
    table.Clear();
  }
}

// Entries for SweepAt with chosen last-use times; every sound is distinct.
class SoundTableSweep : public SoundTableTest {
 protected:
  // count entries, all used at lastUse, keys 1..count.
  void Fill(int32_t count, DWORD lastUse) {
    // Frees the previous fill through RecordFree, so record.frees grows here too.
    table.Clear();
    table.entries = static_cast<SoundTableEntry*>(std::malloc(count * sizeof(SoundTableEntry)));
    table.capacity = table.count = count;
    for (int32_t i = 0; i < count; ++i)
      table.entries[i] = SoundTableEntry{static_cast<uintptr_t>(i + 1), lastUse, new WavSound()};
  }
};

TEST_F(SoundTableSweep, NoSweepAtOrBelowTheThreshold) {
  Fill(256, 0);
  table.accessCounter = 99;
  // Every entry is idle far beyond the limit, so only the count of 256 holds the sweep back; the
  // counter is reset all the same.
  table.SweepAt(5000000);
  EXPECT_EQ(table.count, 256);
  EXPECT_TRUE(record.frees.empty());
  EXPECT_EQ(table.accessCounter, 0);
}

TEST_F(SoundTableSweep, KeepsByTheSignedAgeAcrossTheClockWrap) {
  // Ages from 2^32 - 1 on are in the future (negative), as after a wrap.
  const DWORD ages[] = {0,           1,           99999,       100000,     100001,
                        0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu, 0xFFFE7960u /* -100000 */};
  // An entry stays while its age, read as a signed 32-bit number, is below 100000. So 0x7FFFFFFF
  // is very old and goes, while 0x80000000 is negative and stays.
  const bool kept[] = {true, true, true, false, false, false, true, true, true};
  for (DWORD now : {100000u, 50u, 0u, 0xFFFFFFFFu, 0xFFFFFFF0u, 0x80000000u, 0x7FFFFFFFu}) {
    SCOPED_TRACE(now);
    const int32_t count = 300;
    Fill(count, now);
    // The subtraction wraps modulo 2^32: at now = 50, an age of 100000 gives lastUse 0xFFFE7992,
    // and now - lastUse is 100000 again.
    for (size_t i = 0; i < 9; ++i) table.entries[i * 20].lastUse = now - ages[i];
    // Drops what Fill logged while clearing the previous round, leaving only the frees of this
    // sweep.
    record.frees.clear();
    std::vector<uintptr_t> expectedKeys;
    std::vector<WavSound*> expectedFrees;
    for (int32_t i = 0; i < count; ++i) {
      const bool marked = i % 20 == 0 && i / 20 < 9;
      // Unmarked entries have age 0 and stay. Both lists are built in index order, so the sweep
      // must also free in that order.
      if (!marked || kept[i / 20])
        expectedKeys.push_back(table.entries[i].key);
      else
        expectedFrees.push_back(table.entries[i].sound);
    }
    table.accessCounter = 600;
    table.SweepAt(now);
    EXPECT_EQ(Keys(), expectedKeys);
    EXPECT_EQ(record.frees, expectedFrees);
    EXPECT_EQ(table.accessCounter, 0);
    EXPECT_EQ(table.capacity, count) << "the array is not shrunk";
  }
}

TEST_F(SoundTableSweep, KeepsBusySoundsAndFreesFailedLoads) {
  const DWORD now = 1000000;
  Fill(260, now - 200000);
  record.busy.insert(table.entries[3].sound);
  record.busy.insert(table.entries[250].sound);
  // Deleted by hand because the table loses its only pointer to this sound on the next line.
  delete table.entries[7].sound;
  table.entries[7].sound = nullptr;  // a failed load
  table.entries[8].lastUse = now - 5;
  table.SweepAt(now);
  // Keys are index + 1: the busy entries 3 and 250 and the recently used entry 8 remain, so 257 of
  // 260 are freed.
  EXPECT_EQ(Keys(), (std::vector<uintptr_t>{4, 9, 251}));
  EXPECT_EQ(record.frees.size(), 257u);
  EXPECT_NE(std::find(record.frees.begin(), record.frees.end(), nullptr), record.frees.end())
      << "the free operation sees the failed load too";
}

// Lookups are counted once the table holds more than 256 entries; the 513th
// counted one sweeps.
TEST_F(SoundTableTest, The513thCountedLookupSweeps) {
  for (int i = 0; i < 256; ++i) {
    AddFile("f" + std::to_string(i), 100 + i);
    Lookup("f" + std::to_string(i));
  }
  EXPECT_EQ(table.accessCounter, 0);
  for (int i = 0; i < 1000; ++i) Lookup("f1");
  EXPECT_EQ(table.accessCounter, 0) << "256 entries: nothing counted";

  AddFile("f256", 50);
  Lookup("f256");  // 257 entries: counted 1
  EXPECT_EQ(table.accessCounter, 1);
  // Entries at keys 100..109 look idle for 100 s.
  for (int32_t i = 0; i < table.count; ++i) {
    if (table.entries[i].key >= 100 && table.entries[i].key < 110)
      table.entries[i].lastUse = timeGetTime() - 100000;
  }
  // These 511 lookups take the counter from 1 to 512. The key of f200 is 300, outside the idle
  // range, so they refresh none of the ten aged entries.
  for (int i = 2; i <= 512; ++i) Lookup("f200");
  EXPECT_EQ(table.accessCounter, 512);
  EXPECT_TRUE(record.frees.empty());
  Lookup("f200");
  EXPECT_EQ(table.accessCounter, 0);
  EXPECT_EQ(record.frees.size(), 10u);
  // 257 entries less the ten idle ones; an idle time of exactly 100000 ms is already enough to be
  // dropped.
  EXPECT_EQ(table.count, 247);
}

TEST_F(SoundTableTest, ClearFreesEverySoundAndTheArray) {
  // Seventy entries make the array grow once, so Clear is checked on a reallocated array.
  for (int i = 0; i < 70; ++i) {
    AddFile("f" + std::to_string(i), 1 + i);
    Lookup("f" + std::to_string(i));
  }
  table.Clear();
  EXPECT_EQ(record.frees.size(), 70u);
  EXPECT_EQ(table.entries, nullptr);
  EXPECT_EQ(table.count, 0);
  EXPECT_EQ(table.capacity, 0);
  EXPECT_EQ(table.accessCounter, 0);
}

}  // namespace

}  // namespace ksound
