// IKSoundDiagnostics as a game uses it: the library's lines, and those of
// the project's file system, go to the game's callback instead of standard
// output, from whichever thread prints them, for every sound system of the
// process, and back to standard output when the callback is cleared.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "ksound/ksound.h"
#include "ksound/os_file_system.h"
#include "support/mp3_frame_writer.h"
#include "support/sound_system_fixture.h"

namespace ksound {
namespace {

namespace fs = std::filesystem;

struct Lines {
  std::vector<std::string> texts;
  std::vector<std::thread::id> threads;
};

void KSOUND_CALLBACK Collect(const char* line, void* user) {
  auto* lines = static_cast<Lines*>(user);
  lines->texts.emplace_back(line);
  lines->threads.push_back(std::this_thread::get_id());
}

IKSoundDiagnostics* DiagnosticsOf(ISound* sound) {
  void* out = nullptr;
  EXPECT_EQ(sound->QueryInterface(IID_IKSoundDiagnostics, &out), S_OK);
  return static_cast<IKSoundDiagnostics*>(out);
}

// Silent mono frames at 44.1 kHz, about 26 ms each.
std::vector<uint8_t> SilentFrames(int count) {
  const std::vector<uint8_t> frame = ComposeFrame(TestFrame{}, 0);
  std::vector<uint8_t> bytes;
  for (int i = 0; i < count; ++i) bytes.insert(bytes.end(), frame.begin(), frame.end());
  return bytes;
}

// A sound system reading a folder of real files through OsFileSystem, whose
// lines take the same callback, as a game sets them up. The diagnostics come
// from a sound system of their own, released at once.
class DiagnosticsTest : public SoundSystemTest {
 protected:
  void SetUp() override {
    SoundSystemTest::SetUp();
    folder = fs::path(KSOUND_BINARY_DIR) / "diagnostics_test_files" /
             std::to_string(static_cast<long>(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    disk.SetLineCallback(Collect, &lines);
    ISound* first = CreateSound();
    ASSERT_NE(first, nullptr);
    diagnostics = DiagnosticsOf(first);
    first->Release();
    ASSERT_NE(diagnostics, nullptr);
  }
  void TearDown() override {
    if (diagnostics != nullptr) {
      diagnostics->SetLineCallback(nullptr, nullptr);
      diagnostics->Release();
    }
    SoundSystemTest::TearDown();
    fs::remove_all(folder);
  }

  void StartOnDisk() {
    sound = CreateSound();
    ASSERT_NE(sound, nullptr);
    ASSERT_EQ(sound->Init(window, &disk), 1);
  }

  std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    const fs::path path = folder / name;
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return path.string();
  }
  std::string In(const std::string& name) const { return (folder / name).string(); }

  fs::path folder;
  OsFileSystem disk;
  Lines lines;
  IKSoundDiagnostics* diagnostics = nullptr;
};

TEST_F(DiagnosticsTest, TheCallbackTakesTheLinesAndStandardOutputGetsNone) {
  const std::string notWav = Write("tune.mp3", SilentFrames(4));
  StartOnDisk();
  diagnostics->SetLineCallback(Collect, &lines);

  testing::internal::CaptureStdout();
  // An effect that fails to load, a missing effect (asked for three times),
  // music that cannot be opened.
  sound->PlaySound(KSoundToUtf16(notWav).c_str(), 0, 0, 0);
  for (int i = 0; i < 3; ++i) sound->PlaySound(KSoundToUtf16(In("missing.wav")).c_str(), 0, 0, 0);
  sound->PlayMusic(KSoundToUtf16(In("missing.mp3")).c_str(), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

  const std::vector<std::string> expected = {
      "[Sound]\tWavSound::Open wav file failed " + notWav + "\n",
      "[Sound]\tLoad wav failed " + notWav + "\n",
      "[Host]\tCan't open " + In("missing.wav") + ": no such file\n",
      "[Host]\tCan't open " + In("missing.mp3") + ": no such file\n",
      "[Sound]\tCan't open mp3 file " + In("missing.mp3") + "\n",
  };
  EXPECT_EQ(lines.texts, expected);

  // Cleared, the library's lines are printed again, and the callback has
  // no more.
  diagnostics->SetLineCallback(nullptr, &lines);
  disk.SetLineCallback(nullptr, nullptr);
  testing::internal::CaptureStdout();
  sound->PlayMusic(KSoundToUtf16(In("other.mp3")).c_str(), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "[Host]\tCan't open " + In("other.mp3") + ": no such file\n" +
                "[Sound]\tCan't open mp3 file " + In("other.mp3") + "\n");
  EXPECT_EQ(lines.texts.size(), expected.size());
}

// The stream's worker finds the end of the valid frames while it refills:
// its line, which has no line end, reaches the callback on that thread.
TEST_F(DiagnosticsTest, AWorkerThreadsLineReachesTheCallbackAsPrinted) {
  std::vector<uint8_t> music = SilentFrames(120);
  music.insert(music.end(), 3000, 0x55);
  const std::string path = Write("broken.mp3", music);
  StartOnDisk();
  diagnostics->SetLineCallback(Collect, &lines);
  testing::internal::CaptureStdout();
  sound->PlayMusic(KSoundToUtf16(path).c_str(), 0);
  for (int step = 0; step < 40 && lines.texts.empty(); ++step) AdvanceMilliseconds(250);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  diagnostics->SetLineCallback(nullptr, nullptr);
  ASSERT_EQ(lines.texts, std::vector<std::string>{"Mp3Music bad sync in mp3 file"});
  EXPECT_NE(lines.threads[0], std::this_thread::get_id());
}

// One setting for the process: it takes the lines of a sound system created
// after the one it came from was released.
TEST_F(DiagnosticsTest, TheSettingOutlivesTheSoundSystemItCameFrom) {
  diagnostics->SetLineCallback(Collect, &lines);
  sound = CreateSound();
  ASSERT_NE(sound, nullptr);
  IKSoundDiagnostics* again = DiagnosticsOf(sound);
  EXPECT_EQ(again, diagnostics) << "one object for the process";
  again->Release();
  testing::internal::CaptureStdout();
  EXPECT_EQ(sound->Init(nullptr, &disk), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(lines.texts, std::vector<std::string>{"[Sound]\tint args error.\n"});
}

TEST_F(DiagnosticsTest, AnswersOnlyItsOwnIdentifierAndCountsReferences) {
  void* same = nullptr;
  EXPECT_EQ(diagnostics->QueryInterface(IID_IKSoundDiagnostics, &same), S_OK);
  EXPECT_EQ(same, diagnostics);
  const ULONG held = diagnostics->AddRef();
  EXPECT_EQ(diagnostics->Release(), held - 1);
  EXPECT_GT(held - 1, 0u) << "the process keeps a reference of its own";
  for (const IID* other : {&IID_ISound, &IID_IMusicControl}) {
    void* untouched = &lines;
    EXPECT_EQ(diagnostics->QueryInterface(*other, &untouched), static_cast<HRESULT>(0x80004001u));
    EXPECT_EQ(untouched, &lines);
  }
  static_cast<IKSoundDiagnostics*>(same)->Release();
}

}  // namespace
}  // namespace ksound
