// The host file system of the tools and games: paths converted from UTF-16,
// identity tokens per file, Read/Seek/Tell as the readers use them, and each
// path it cannot open said once.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/utf16.h"
#include "ksound/os_file_system.h"

namespace ksound {

namespace {

namespace fs = std::filesystem;

std::u16string Utf16(const std::string& utf8) { return Utf8ToUtf16(utf8); }

// gtest builds a new fixture object for each test, so every test starts with its own OsFileSystem:
// no path counts as already said and no callback is left over from the test before.
class OsFileSystemTest : public testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test programs that run at the same time apart. Tests within one process
    // share this path, so it is emptied before use as well as afterwards.
    root = fs::path(KSOUND_BINARY_DIR) / "host_test_files" /
           std::to_string(static_cast<long>(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root);
  }
  void TearDown() override { fs::remove_all(root); }

  // Creates the file under root with exactly these bytes ("wb" translates nothing) and returns its
  // full path in UTF-8, the form that Utf16 takes and that the expected lines are built from.
  std::string Write(const std::string& name, const std::string& content) {
    const fs::path path = root / fs::u8path(name);
    std::FILE* file = std::fopen(path.c_str(), "wb");
    EXPECT_NE(file, nullptr);
    std::fwrite(content.data(), 1, content.size(), file);
    std::fclose(file);
    return path.u8string();
  }

  fs::path root;
  OsFileSystem files;
};

TEST_F(OsFileSystemTest, ReadsSeeksAndTellsLikeTheReadersExpect) {
  const std::string path = Write("ten.bin", "0123456789");
  HostFile* file = files.OpenHostFile(Utf16(path).c_str());
  ASSERT_NE(file, nullptr);
  char bytes[16] = {};
  EXPECT_EQ(file->Read(bytes, 4), 4u);
  EXPECT_EQ(std::string(bytes, 4), "0123");
  EXPECT_EQ(file->Tell(), 4u);
  // An origin of 1 counts from the current position: 4 bytes are read, so 2 more lead to 6. The
  // Seek(1, 0) further down counts from the start.
  file->Seek(2, 1);
  EXPECT_EQ(file->Tell(), 6u);
  // Ten bytes less the position of 6 leave 4, so a request for 16 returns 4, and the next one
  // returns 0 rather than an error.
  EXPECT_EQ(file->Read(bytes, 16), 4u) << "a short read at the end";
  EXPECT_EQ(std::string(bytes, 4), "6789");
  EXPECT_EQ(file->Read(bytes, 16), 0u);
  file->Seek(1, 0);
  EXPECT_EQ(file->Tell(), 1u);
  EXPECT_EQ(file->Read(bytes, 1), 1u);
  EXPECT_EQ(bytes[0], '1');
  EXPECT_EQ(file->Release(), 0u);
}

TEST_F(OsFileSystemTest, NamesOutsideAsciiReachTheirFile) {
  // The three characters take two, three and four bytes in UTF-8. The last lies above U+FFFF and
  // becomes the surrogate pair D83C DFB5 in UTF-16, so a conversion that handles single units
  // alone would miss the file.
  const std::string path = Write(u8"m\u00fcsik \u266b \U0001F3B5.wav", "RIFF");
  HostFile* file = files.OpenHostFile(Utf16(path).c_str());
  ASSERT_NE(file, nullptr);
  char bytes[4];
  EXPECT_EQ(file->Read(bytes, 4), 4u);
  file->Release();
  EXPECT_NE(files.ResolveHostFile(Utf16(path).c_str()), 0u);
}

TEST_F(OsFileSystemTest, WhatCannotBeOpenedGivesNullAndTokenZero) {
  const std::string directory = (root / "folder").u8string();
  fs::create_directories(directory);
  const std::u16string missing = Utf16((root / "missing.wav").u8string());
  const std::u16string folder = Utf16(directory);
  const std::u16string empty;
  // The folder needs its own case because on Linux fopen can succeed on a directory for reading.
  // The cast gives nullptr the same type as the other elements, without which the list's type
  // could not be deduced.
  for (const char16_t* path :
       {missing.c_str(), folder.c_str(), empty.c_str(), static_cast<const char16_t*>(nullptr)}) {
    EXPECT_EQ(files.OpenHostFile(path), nullptr);
    EXPECT_EQ(files.ResolveHostFile(path), 0u);
  }
}

TEST_F(OsFileSystemTest, TokensFollowTheFileNotTheSpelling) {
  const std::string first = Write("a.wav", "a");
  const std::string second = Write("b.wav", "b");
  // Joining with "." does not normalise the path, so this is a different string for the same file.
  const std::string respelled = (root / "." / "a.wav").u8string();
  const std::string linked = (root / "link.wav").u8string();
  fs::create_symlink(first, linked);

  const uintptr_t a = files.ResolveHostFile(Utf16(first).c_str());
  const uintptr_t b = files.ResolveHostFile(Utf16(second).c_str());
  EXPECT_NE(a, 0u);
  EXPECT_NE(b, 0u);
  EXPECT_NE(a, b);
  EXPECT_EQ(files.ResolveHostFile(Utf16(respelled).c_str()), a);
  // A link has an inode of its own, so equality here requires the token to come from the file the
  // link leads to.
  EXPECT_EQ(files.ResolveHostFile(Utf16(linked).c_str()), a);
  EXPECT_EQ(files.ResolveHostFile(Utf16(first).c_str()), a) << "stable across calls";
}

// Receives the lines of a callback. The lock is there because the callback can run on several
// threads at once; the tests read received after their calls have ended and take no lock.
struct Lines {
  std::mutex lock;
  std::vector<std::string> received;
};

// The user pointer is the Lines object handed to SetLineCallback. emplace_back copies the text, so
// nothing depends on the line pointer after the return.
void KSOUND_CALLBACK Collect(const char* line, void* user) {
  auto* lines = static_cast<Lines*>(user);
  std::lock_guard<std::mutex> guard(lines->lock);
  lines->received.emplace_back(line);
}

TEST_F(OsFileSystemTest, SaysEachPathItCannotOpenOnceWithTheReason) {
  fs::create_directories(root / "folder");
  struct Case {
    std::string path;
    const char* reason;
  };
  // A missing parent folder gives the same reason as a missing file. /dev/null exists and can be
  // opened, yet is refused because it is not a regular file.
  std::vector<Case> cases = {
      {(root / "missing.wav").u8string(), "no such file"},
      {(root / "no folder" / "x.mp3").u8string(), "no such file"},
      {(root / "folder").u8string(), "not a file"},
      {"/dev/null", "not a file"},
  };
  // Permissions mean nothing to root.
  if (::geteuid() != 0) {
    // Mode 0 blocks opening but not deletion, which depends on the directory's permissions, so
    // TearDown can still remove the file.
    const std::string locked = Write("locked.wav", "RIFF");
    ::chmod(locked.c_str(), 0);
    cases.push_back({locked, "no permission"});
  }
  Lines lines;
  files.SetLineCallback(Collect, &lines);
  for (const Case& c : cases) {
    const std::u16string path = Utf16(c.path);
    // Three failing calls through both entry points must give one line per path, so resolving and
    // opening have to share the record of what was said.
    EXPECT_EQ(files.ResolveHostFile(path.c_str()), 0u) << c.path;
    EXPECT_EQ(files.OpenHostFile(path.c_str()), nullptr) << c.path;
    EXPECT_EQ(files.ResolveHostFile(path.c_str()), 0u) << c.path;
  }
  std::vector<std::string> expected;
  for (const Case& c : cases)
    expected.push_back("[Host]\tCan't open " + c.path + ": " + c.reason + "\n");
  EXPECT_EQ(lines.received, expected);
}

TEST_F(OsFileSystemTest, LinesGoToStandardOutputUnlessACallbackTakesThem) {
  // Three different paths are needed: a path already said would stay silent and show nothing about
  // where its line goes.
  const std::u16string first = Utf16((root / "first.wav").u8string());
  const std::u16string second = Utf16((root / "second.wav").u8string());
  const std::u16string third = Utf16((root / "third.wav").u8string());
  Lines lines;

  // The capture spans all three calls, so a second line that went to standard output as well as to
  // the callback would show up in printed.
  testing::internal::CaptureStdout();
  files.ResolveHostFile(first.c_str());
  files.SetLineCallback(Collect, &lines);
  files.OpenHostFile(second.c_str());
  // A null callback brings standard output back, which the third path then shows.
  files.SetLineCallback(nullptr, nullptr);
  files.ResolveHostFile(third.c_str());
  const std::string printed = testing::internal::GetCapturedStdout();

  const std::string missing = ": no such file\n";
  EXPECT_EQ(printed, "[Host]\tCan't open " + KSoundToUtf8(first.c_str()) + missing +
                         "[Host]\tCan't open " + KSoundToUtf8(third.c_str()) + missing);
  EXPECT_EQ(lines.received, std::vector<std::string>{"[Host]\tCan't open " +
                                                     KSoundToUtf8(second.c_str()) + missing});
}

TEST_F(OsFileSystemTest, NothingIsSaidForAnEmptyPathOrAFileThatOpens) {
  const std::u16string present = Utf16(Write("present.wav", "RIFF"));
  const std::u16string empty;
  Lines lines;
  files.SetLineCallback(Collect, &lines);
  for (const char16_t* path :
       {present.c_str(), empty.c_str(), static_cast<const char16_t*>(nullptr)}) {
    HostFile* file = files.OpenHostFile(path);
    if (file != nullptr) file->Release();
    files.ResolveHostFile(path);
  }
  EXPECT_EQ(lines.received, std::vector<std::string>{});
}

// The library resolves effects on the game's thread and reads music on its
// workers: one path asked for by many threads at once is said once, and one
// file gets one token.
TEST_F(OsFileSystemTest, ThreadsAtOnceShareTokensAndSayAPathOnce) {
  const std::u16string present = Utf16(Write("present.wav", "RIFF"));
  const std::u16string missing = Utf16((root / "missing.wav").u8string());
  Lines lines;
  files.SetLineCallback(Collect, &lines);
  constexpr int kThreads = 8;
  // Sized before the threads start, so each thread writes its own element and the vector never
  // reallocates under them.
  std::vector<uintptr_t> tokens(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    // i is captured by value because the loop goes on changing it while the threads run; the rest
    // is shared by reference and outlives them through the joins below.
    threads.emplace_back([&, i] {
      for (int round = 0; round < 50; ++round) {
        tokens[i] = files.ResolveHostFile(present.c_str());
        files.ResolveHostFile(missing.c_str());
      }
    });
  }
  // The joins must come before the checks: they make the tokens and the received lines complete
  // and readable without the lock.
  for (std::thread& thread : threads) thread.join();
  for (uintptr_t token : tokens) EXPECT_EQ(token, tokens[0]);
  EXPECT_NE(tokens[0], 0u);
  // 8 threads times 50 rounds make 400 failing calls for the missing path, and one line is
  // expected from them all.
  EXPECT_EQ(lines.received.size(), 1u);
}

}  // namespace

}  // namespace ksound
