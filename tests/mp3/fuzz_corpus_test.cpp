// The libFuzzer target fuzz/mp3_decoder.cpp, built into the test program,
// run over its seed corpus and over the reproducers of past findings
// (fuzz/corpus/mp3_decoder/ and tests/mp3/fuzz_regressions/): every file goes
// through the player's stream (its window, frame rules and decoder) with the
// target's checks, here under the test presets' sanitizers as well. A failed
// check traps, which fails the test.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "decode_tool.h"

#include "../../fuzz/mp3_decoder.cpp"

namespace ksound {

namespace {

std::vector<std::string> FilesIn(const std::string& dir) {
  std::vector<std::string> files;
  if (!std::filesystem::is_directory(dir)) return files;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.is_regular_file()) files.push_back(entry.path().string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

void RunAll(const std::vector<std::string>& files) {
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    const std::vector<uint8_t> bytes = decode_tool::ReadBytes(file);
    LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
  }
}

TEST(FuzzCorpusTest, SeedsRunThroughThePlayerLoop) {
  const std::vector<std::string> files =
      FilesIn(std::string(KSOUND_SOURCE_DIR) + "/fuzz/corpus/mp3_decoder");
  ASSERT_GE(files.size(), 10u);
  RunAll(files);
}

TEST(FuzzCorpusTest, RegressionsRunThroughThePlayerLoop) {
  RunAll(FilesIn(std::string(KSOUND_SOURCE_DIR) + "/tests/mp3/fuzz_regressions"));
}

// Inputs at the edges of the player's rules: empty and tiny files, a header
// alone, a file of one header repeated with nothing else.
TEST(FuzzCorpusTest, TinyAndDegenerateInputs) {
  const std::vector<std::vector<uint8_t>> inputs = {
      {},
      {0xFF},
      {0xFF, 0xFB, 0x90},
      {0xFF, 0xFB, 0x90, 0x64},
      {0xFF, 0xE3, 0x18, 0xC4},
      {0xFF, 0xF3, 0x1C, 0xC4},  // reserved sampling rate
      {0xFF, 0xFD, 0x90, 0x64},  // Layer II
  };
  for (const std::vector<uint8_t>& input : inputs)
    LLVMFuzzerTestOneInput(input.data(), input.size());
  std::vector<uint8_t> headers;
  for (int i = 0; i < 3000; ++i) headers.insert(headers.end(), {0xFF, 0xFB, 0x10, 0x00});
  LLVMFuzzerTestOneInput(headers.data(), headers.size());
  std::vector<uint8_t> ones(70000, 0xFF);
  LLVMFuzzerTestOneInput(ones.data(), ones.size());
}

}  // namespace

}  // namespace ksound
