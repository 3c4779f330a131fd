/*
 * Drives the logging calls from one thread and from several, and compares what arrives on standard
 * output or in the sink installed with SetDiagnosticSink. A sink is a plain function, so each test
 * passes a record from its own stack through the void pointer and reads it back in its
 * expectations. The installed sink is shared by all threads and outlasts a test body, which is why
 * the fixture has to clear it.
 */
#include "core/diagnostics.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace ksound {

namespace {

struct Collected {
  std::vector<std::string> lines;
};

void Collect(const char* line, void* user) {
  static_cast<Collected*>(user)->lines.emplace_back(line);
}

class DiagnosticSinkTest : public ::testing::Test {
 protected:
  // The records belong to the test bodies, so a sink left installed would send a later test's
  // lines to one that is gone.
  void TearDown() override { SetDiagnosticSink(nullptr, nullptr); }
};

// The three kinds of line as the library writes them: plain, with a path
// (UTF-16 to UTF-8) and with a code; one without a line end.
void WriteEveryKind() {
  LogText("[Sound]\tWavSound::Play failed!\n");
  LogWithPath("[Sound]\tLoad wav failed %ls\n", u"sfx/t\u00FCr.wav");
  LogWithPath("[Music] Open '%ls' failed!", nullptr);
  LogWithCode("DirectSoundCreate8 failed 0x%x\n", 0x88780078u);
  LogText("Mp3Music bad sync in mp3 file");
}

// Same order as the calls in WriteEveryKind. The null path comes out as (null), and nothing adds a
// line end to the lines written without one.
const std::vector<std::string> kEveryKind = {
    "[Sound]\tWavSound::Play failed!\n", "[Sound]\tLoad wav failed sfx/t\xC3\xBCr.wav\n",
    "[Music] Open '(null)' failed!",     "DirectSoundCreate8 failed 0x88780078\n",
    "Mp3Music bad sync in mp3 file",
};

std::string Joined(const std::vector<std::string>& lines) {
  std::string all;
  for (const std::string& line : lines) all += line;
  return all;
}

TEST_F(DiagnosticSinkTest, LinesGoToStandardOutputUntilASinkIsSetAndAfterItIsCleared) {
  testing::internal::CaptureStdout();
  WriteEveryKind();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), Joined(kEveryKind));

  Collected collected;
  SetDiagnosticSink(Collect, &collected);
  testing::internal::CaptureStdout();
  WriteEveryKind();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(collected.lines, kEveryKind) << "one call per line, each whole";

  // A null function alone brings standard output back: the user pointer still names the record,
  // yet its line count must not grow.
  SetDiagnosticSink(nullptr, &collected);
  testing::internal::CaptureStdout();
  LogText("[Sound]\tint args error.\n");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "[Sound]\tint args error.\n");
  EXPECT_EQ(collected.lines.size(), kEveryKind.size());
}

// A sink that takes one line and puts the previous sink back.
struct OneShot {
  Collected collected;
  DiagnosticSink previous;
  void* previousUser;
};

void TakeOneLine(const char* line, void* user) {
  OneShot* shot = static_cast<OneShot*>(user);
  shot->collected.lines.emplace_back(line);
  // Runs while the sink is still being called, so a lock held across that call must let the same
  // thread in again.
  SetDiagnosticSink(shot->previous, shot->previousUser);
}

TEST_F(DiagnosticSinkTest, ASinkMaySetTheSinkFromInsideALine) {
  Collected after;
  OneShot shot{{}, Collect, &after};
  SetDiagnosticSink(TakeOneLine, &shot);
  LogText("first\n");
  LogText("second\n");
  EXPECT_EQ(shot.collected.lines, std::vector<std::string>{"first\n"});
  EXPECT_EQ(after.lines, std::vector<std::string>{"second\n"});
}

// Lines from several threads while the sink is replaced: each line reaches
// exactly one of the sinks, whole, and the replaced one is not called after
// SetDiagnosticSink returns.
struct Counting {
  std::atomic<int> lines{0};
  std::atomic<int> damaged{0};
  std::atomic<bool> closed{false};
  std::atomic<int> afterClose{0};
};

void Count(const char* line, void* user) {
  Counting* counting = static_cast<Counting*>(user);
  // The flag goes up only once SetDiagnosticSink has returned, so a call that sees it has come too
  // late.
  if (counting->closed.load()) counting->afterClose.fetch_add(1);
  if (std::string(line) != "[Sound]\tMusic : Create event failed\n") counting->damaged.fetch_add(1);
  counting->lines.fetch_add(1);
}

TEST_F(DiagnosticSinkTest, LinesFromManyThreadsEachReachOneSinkWhole) {
  constexpr int kThreads = 4;
  constexpr int kLinesPerSink = 2000;
  Counting first, second;
  std::atomic<bool> stop{false};
  std::atomic<int> written{0};
  SetDiagnosticSink(Count, &first);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      while (!stop.load()) {
        LogText("[Sound]\tMusic : Create event failed\n");
        // Counted after LogText returns, and stop is read only between lines, so after the joins
        // every line begun is in the total.
        written.fetch_add(1);
      }
    });
  }
  while (first.lines.load() < kLinesPerSink) std::this_thread::yield();
  // The writers are still running here, so the replacement happens in the middle of their lines.
  SetDiagnosticSink(Count, &second);
  first.closed = true;
  while (second.lines.load() < kLinesPerSink) std::this_thread::yield();
  stop = true;
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(first.lines.load() + second.lines.load(), written.load());
  EXPECT_EQ(first.afterClose.load(), 0);
  EXPECT_EQ(first.damaged.load() + second.damaged.load(), 0);
}

}  // namespace

}  // namespace ksound
