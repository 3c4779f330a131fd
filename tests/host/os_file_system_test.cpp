// The host file system of the tools: paths converted from UTF-16, identity
// tokens per file, and Read/Seek/Tell as the readers use them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "core/utf16.h"
#include "ksound/os_file_system.h"

namespace ksound {

namespace {

namespace fs = std::filesystem;

std::u16string Utf16(const std::string& utf8) { return Utf8ToUtf16(utf8); }

class OsFileSystemTest : public testing::Test {
 protected:
  void SetUp() override {
    root = fs::path(KSOUND_BINARY_DIR) / "host_test_files" /
           std::to_string(static_cast<long>(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root);
  }
  void TearDown() override { fs::remove_all(root); }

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
  file->Seek(2, 1);
  EXPECT_EQ(file->Tell(), 6u);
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
  for (const char16_t* path :
       {missing.c_str(), folder.c_str(), empty.c_str(), static_cast<const char16_t*>(nullptr)}) {
    EXPECT_EQ(files.OpenHostFile(path), nullptr);
    EXPECT_EQ(files.ResolveHostFile(path), 0u);
  }
}

TEST_F(OsFileSystemTest, TokensFollowTheFileNotTheSpelling) {
  const std::string first = Write("a.wav", "a");
  const std::string second = Write("b.wav", "b");
  const std::string respelled = (root / "." / "a.wav").u8string();
  const std::string linked = (root / "link.wav").u8string();
  fs::create_symlink(first, linked);

  const uintptr_t a = files.ResolveHostFile(Utf16(first).c_str());
  const uintptr_t b = files.ResolveHostFile(Utf16(second).c_str());
  EXPECT_NE(a, 0u);
  EXPECT_NE(b, 0u);
  EXPECT_NE(a, b);
  EXPECT_EQ(files.ResolveHostFile(Utf16(respelled).c_str()), a);
  EXPECT_EQ(files.ResolveHostFile(Utf16(linked).c_str()), a);
  EXPECT_EQ(files.ResolveHostFile(Utf16(first).c_str()), a) << "stable across calls";
}

}  // namespace

}  // namespace ksound
