// The library's own threads carry names, as a debugger, a profiler or
// top -H shows them: the mixer's output thread and each music stream's
// worker, for as long as they run.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/mp3_frame_writer.h"
#include "support/sound_system_fixture.h"

namespace ksound {
namespace {

namespace fs = std::filesystem;

const char kTasks[] = "/proc/self/task";

std::multiset<std::string> ThreadNames() {
  std::multiset<std::string> names;
  for (const fs::directory_entry& task : fs::directory_iterator(kTasks)) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    if (std::getline(comm, name)) names.insert(name);
  }
  return names;
}

// How many threads are called name, once the count is wanted (a thread names
// itself as it starts) or after a generous while.
size_t ThreadsNamed(const std::string& name, size_t wanted) {
  size_t count = 0;
  for (int attempt = 0; attempt < 500; ++attempt) {
    count = ThreadNames().count(name);
    if (count == wanted) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return count;
}

// Two seconds of silent 44.1 kHz frames.
std::vector<uint8_t> SilentMp3() {
  const std::vector<uint8_t> frame = ComposeFrame(TestFrame{}, 0);
  std::vector<uint8_t> bytes;
  for (int i = 0; i < 77; ++i) bytes.insert(bytes.end(), frame.begin(), frame.end());
  return bytes;
}

class ThreadNamesTest : public SoundSystemTest {
 protected:
  void SetUp() override {
    SoundSystemTest::SetUp();
#if defined(__EMSCRIPTEN__)
    GTEST_SKIP() << "on WebAssembly the names are for Emscripten's thread profiler alone";
#endif
    if (!fs::is_directory(kTasks)) GTEST_SKIP() << "this system shows no thread names";
    // Mixed in real time, by the output's own thread.
    setenv("KSOUND_OUTPUT", "null", 1);
  }
};

TEST_F(ThreadNamesTest, MixerAndMusicThreadsAreNamedWhileTheyRun) {
  files.AddFile("silence.mp3", SilentMp3());
  CreateAndInit();
  EXPECT_EQ(ThreadsNamed("ksound-mix", 1), 1u);
  EXPECT_EQ(ThreadNames().count("ksound-music"), 0u);

  testing::internal::CaptureStdout();
  sound->PlayMusic(KSOUND_PATH("silence.mp3"), 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(ThreadsNamed("ksound-music", 1), 1u);

  sound->Release();
  sound = nullptr;
  const std::multiset<std::string> after = ThreadNames();
  EXPECT_EQ(after.count("ksound-mix"), 0u);
  EXPECT_EQ(after.count("ksound-music"), 0u);
}

}  // namespace
}  // namespace ksound
