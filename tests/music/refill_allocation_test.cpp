// The suite's own operator new: the worker's refills allocate nothing (every
// allocation is counted when it is made on a thread that has started
// refilling), and a sound system whose music player cannot be allocated is
// not made (a chosen nothrow allocation of a player's size fails).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>

#include "ksound/sound.h"
#include "music/kmp3_music.h"
#include "music_fixture.h"
#include "mp3_files.h"

namespace ksound {

namespace {

thread_local bool t_refilling = false;
std::atomic<long> g_refillAllocations{0};
// The nothrow allocations of g_failedSize bytes to let pass before one fails;
// none fails while g_failedSize is 0.
std::atomic<std::size_t> g_failedSize{0};
std::atomic<int> g_passesBeforeFailure{0};

bool FailsNow(std::size_t size) {
  if (size == 0 || size != g_failedSize.load()) return false;
  if (g_passesBeforeFailure.fetch_sub(1) > 0) return false;
  g_failedSize.store(0);
  return true;
}

void* Allocate(std::size_t size) {
  if (t_refilling) g_refillAllocations.fetch_add(1);
  void* memory = std::malloc(size == 0 ? 1 : size);
  if (memory == nullptr) throw std::bad_alloc();
  return memory;
}

// A player holds 16-byte aligned members: where new aligns to less (8 bytes
// on WebAssembly), it comes through these forms.
void* AllocateAligned(std::size_t size, std::align_val_t alignment) {
  if (t_refilling) g_refillAllocations.fetch_add(1);
  const std::size_t align = static_cast<std::size_t>(alignment);
  const std::size_t rounded = (std::max<std::size_t>(size, 1) + align - 1) / align * align;
  void* memory = std::aligned_alloc(align, rounded);
  if (memory == nullptr) throw std::bad_alloc();
  return memory;
}

}  // namespace
}  // namespace ksound

// Every form, so that no allocator's new meets this delete.
void* operator new(std::size_t size) { return ksound::Allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  if (ksound::FailsNow(size)) return nullptr;
  try {
    return ksound::Allocate(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
  return operator new(size, tag);
}
void operator delete(void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete[](void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
void* operator new[](std::size_t size) { return ksound::Allocate(size); }
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
void* operator new(std::size_t size, std::align_val_t alignment) {
  return ksound::AllocateAligned(size, alignment);
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  if (ksound::FailsNow(size)) return nullptr;
  try {
    return ksound::AllocateAligned(size, alignment);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
  return ksound::AllocateAligned(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment,
                     const std::nothrow_t& tag) noexcept {
  return operator new(size, alignment, tag);
}
void operator delete(void* memory, std::align_val_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::align_val_t) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t, std::align_val_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t, std::align_val_t) noexcept { std::free(memory); }
void operator delete(void* memory, std::align_val_t, const std::nothrow_t&) noexcept {
  std::free(memory);
}
void operator delete[](void* memory, std::align_val_t, const std::nothrow_t&) noexcept {
  std::free(memory);
}

namespace ksound {
namespace {

// Marks the worker as refilling from its first refill on.
class CountedMp3Music : public KMp3Music {
 public:
  int ReadPcm(void* destination, DWORD byteCount) override {
    t_refilling = true;
    refills.fetch_add(1);
    return KMp3Music::ReadPcm(destination, byteCount);
  }
  void Rewind() override {
    rewinds.fetch_add(1);
    KMp3Music::Rewind();
  }
  std::atomic<int> refills{0};
  std::atomic<int> rewinds{0};
};

class RefillAllocationTest : public PlayerTest {};

TEST_F(RefillAllocationTest, RefillsAndRewindsAllocateNothing) {
  // Looped over a short file: the refills decode, reach the end, rewind and
  // read the file again.
  files.AddFile("loop.mp3", LameMp3(22050, 1, 2.3, 40));
  CountedMp3Music music;
  ASSERT_EQ(music.Open(Path("loop.mp3").c_str()), 1);
  music.Play(1);
  const unsigned period = 23040;  // frames of one half of 22050 Hz mono
  // The platform's waits may grow their own tables on first use.
  KSoundPortableAdvance(2 * period);
  g_refillAllocations.store(0);
  const int before = music.refills.load();
  const int rewindsBefore = music.rewinds.load();
  for (int i = 0; i < 12; ++i) KSoundPortableAdvance(period);
  // A fill that meets the end reads on from the start in the same half.
  EXPECT_GE(music.refills.load() - before, 12);
  EXPECT_GE(music.rewinds.load() - rewindsBefore, 5);
  EXPECT_EQ(g_refillAllocations.load(), 0);
  music.Close();
}

// The sound system's own player and the controller's, allocated in that
// order: either one missing, CreateSound fails as for any other allocation,
// with nothing left behind, and the next sound system is whole.
TEST_F(RefillAllocationTest, CreateSoundFailsWhenAMusicPlayerCannotBeAllocated) {
  context.reset();
  const ksound_test::LiveObjects nothing = ksound_test::CountLiveObjects();
  for (const int passes : {0, 1}) {
    SCOPED_TRACE(passes == 0 ? "the sound system's player" : "the controller's player");
    g_passesBeforeFailure.store(passes);
    g_failedSize.store(sizeof(KMp3Music));
    EXPECT_EQ(Printed([] { EXPECT_EQ(CreateSound(), nullptr); }), "");
    EXPECT_EQ(g_failedSize.load(), 0u) << "no player was allocated";
    EXPECT_EQ(ksound_test::CountLiveObjects(), nothing);
  }
  files.AddFile("theme.mp3", LameMp3(22050, 1, 1.0, 40));
  ISound* sound = CreateSound();
  ASSERT_NE(sound, nullptr);
  ASSERT_EQ(sound->Init(window, &files), 1);
  sound->PlayMusic(Path("theme.mp3").c_str(), 1);
  KSoundPortableAdvance(2205);
  void* controller = nullptr;
  EXPECT_EQ(sound->QueryInterface(IID_IMusicControl, &controller), S_OK);
  if (controller != nullptr) static_cast<IMusicControl*>(controller)->Release();
  sound->Release();
  EXPECT_EQ(ksound_test::CountLiveObjects(), nothing);
}

}  // namespace

}  // namespace ksound
