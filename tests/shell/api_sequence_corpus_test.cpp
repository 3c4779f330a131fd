// The libFuzzer target fuzz/api_sequence.cpp, built into the test program and
// run over its seeds (fuzz/corpus/api_sequence/): each seed is a game session
// of calls on one sound system, after whose last Release no file, platform
// object or thread may be left and every report must have been terminated.
// A failed check aborts, which fails the test.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "../../fuzz/api_sequence.cpp"

namespace ksound {

namespace {

TEST(ApiSequenceCorpus, EverySeedSessionLeavesNothingBehind) {
  const std::string dir = std::string(KSOUND_SOURCE_DIR) + "/fuzz/corpus/api_sequence";
  std::vector<std::string> seeds;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    if (entry.is_regular_file()) seeds.push_back(entry.path().string());
  std::sort(seeds.begin(), seeds.end());
  ASSERT_GE(seeds.size(), 10u);
  for (const std::string& seed : seeds) {
    SCOPED_TRACE(seed);
    const std::vector<uint8_t> bytes = api_sequence::ReadFile(seed);
    ASSERT_FALSE(bytes.empty());
    testing::internal::CaptureStdout();
    LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    testing::internal::GetCapturedStdout();
  }
}

TEST(ApiSequenceCorpus, EmptyAndOneCallSessions) {
  // No call at all, and each operation alone with whatever follows as zeros.
  testing::internal::CaptureStdout();
  LLVMFuzzerTestOneInput(nullptr, 0);
  for (int operation = 0; operation < api_sequence::kOperations; ++operation) {
    const uint8_t input[] = {0, 0, 0, static_cast<uint8_t>(operation)};
    LLVMFuzzerTestOneInput(input, sizeof input);
  }
  testing::internal::GetCapturedStdout();
}

}  // namespace

}  // namespace ksound
