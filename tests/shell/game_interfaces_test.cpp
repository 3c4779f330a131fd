// A game that declares the file interfaces itself, slot for slot as
// include/ksound/host_file.h lays them out but under names of its own, and
// hands its objects to Init: the library reads effects and streams music
// through them. Under the sanitizer presets this is the case that the vptr
// check, were the library built with it, would stop at the first call.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/utf16.h"
#include "ksound/ksound.h"
#include "platform/portable/test_hooks.h"
#include "support/memory_file_system.h"
#include "support/source_files.h"
#include "support/wav_builder.h"

namespace ksound {

namespace {

// The game's header.
struct GameUnknown {
  virtual HRESULT KSOUND_STDCALL QueryInterface(REFIID iid, void** out) = 0;
  virtual ULONG KSOUND_STDCALL AddRef() = 0;
  virtual ULONG KSOUND_STDCALL Release() = 0;
};
struct GameFile : GameUnknown {
  virtual void KSOUND_STDCALL Reserved() = 0;
  virtual uint32_t KSOUND_STDCALL Read(void* destination, uint32_t byteCount) = 0;
  virtual int32_t KSOUND_STDCALL Seek(int32_t offset, int32_t origin) = 0;
  virtual uint32_t KSOUND_STDCALL Tell() = 0;
};
struct GameFileSystem {
  virtual GameFile* KSOUND_STDCALL Open(const KSoundPathChar* path) = 0;
  virtual uintptr_t KSOUND_STDCALL Identify(const KSoundPathChar* path) = 0;
};

// The game's implementation.
class PackFile final : public GameFile {
 public:
  PackFile(const std::vector<uint8_t>& bytes, std::atomic<int>& reads, int& open)
      : bytes(bytes), reads(reads), open(open) {
    ++open;
  }
  HRESULT KSOUND_STDCALL QueryInterface(REFIID, void**) override {
    return static_cast<HRESULT>(0x80004002u);
  }
  ULONG KSOUND_STDCALL AddRef() override { return ++references; }
  ULONG KSOUND_STDCALL Release() override {
    const ULONG left = --references;
    if (left == 0) {
      --open;
      delete this;
    }
    return left;
  }
  void KSOUND_STDCALL Reserved() override {}
  uint32_t KSOUND_STDCALL Read(void* destination, uint32_t byteCount) override {
    ++reads;
    const size_t count =
        std::min<size_t>(byteCount, bytes.size() - std::min(position, bytes.size()));
    if (count > 0) std::memcpy(destination, bytes.data() + position, count);
    position += count;
    return static_cast<uint32_t>(count);
  }
  int32_t KSOUND_STDCALL Seek(int32_t offset, int32_t origin) override {
    position = static_cast<size_t>(std::max<int64_t>(0, (origin == 1 ? position : 0) + offset));
    return 0;
  }
  uint32_t KSOUND_STDCALL Tell() override { return static_cast<uint32_t>(position); }

 private:
  const std::vector<uint8_t>& bytes;
  std::atomic<int>& reads;  // the stream's worker reads
  int& open;
  size_t position = 0;
  ULONG references = 1;
};

class Pack final : public GameFileSystem {
 public:
  GameFile* KSOUND_STDCALL Open(const KSoundPathChar* path) override {
    const auto found = entries.find(Utf16ToUtf8(path));
    return found == entries.end() ? nullptr : new PackFile(found->second, reads, open);
  }
  uintptr_t KSOUND_STDCALL Identify(const KSoundPathChar* path) override {
    const auto found = entries.find(Utf16ToUtf8(path));
    return found == entries.end() ? 0 : static_cast<uintptr_t>(found->second.size());
  }

  std::map<std::string, std::vector<uint8_t>> entries;
  std::atomic<int> reads{0};
  int open = 0;
};

TEST(GameInterfaces, ObjectsOfTheGamesOwnDeclarationsServeEffectsAndMusic) {
  setenv("KSOUND_OUTPUT", "manual", 1);
  ksound_test::ResetPlatform();
  Pack pack;
  pack.entries["hit.wav"] = Pcm16Wav(1, 22050, std::vector<int16_t>(22050, 4000)).Build();
  pack.entries["theme.mp3"] = SourceFileBytes("fuzz/corpus/mp3_decoder/lame-d24.mp3");
  ASSERT_GT(pack.entries["theme.mp3"].size(), 1000u);

  ISound* sound = CreateSound();
  ASSERT_NE(sound, nullptr);
  // What a game does with objects of its own declarations: the slots match.
  ASSERT_EQ(sound->Init(reinterpret_cast<HWND>(1), reinterpret_cast<HostFileSystem*>(&pack)), 1);
  sound->PlaySound(Path("hit.wav").c_str(), 0, 0, 0);
  EXPECT_EQ(sound->IsSoundPlaying(Path("hit.wav").c_str()), 1);
  sound->PlayMusic(Path("theme.mp3").c_str(), 1);
  const int readsAtOpen = pack.reads;
  EXPECT_EQ(pack.open, 1);
  // A second of virtual time: the worker refills a half through the game's file.
  KSoundPortableAdvance(22050);
  EXPECT_GT(pack.reads, readsAtOpen);
  EXPECT_EQ(sound->Release(), 0u);
  EXPECT_EQ(pack.open, 0);
  ksound_test::ResetPlatform();
}

}  // namespace

}  // namespace ksound
