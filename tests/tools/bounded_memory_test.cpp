// The tools stream their inputs: a sparse file of gigabytes and /dev/zero
// run under an address-space limit of 64 MB, which reading them whole would
// break at once, and their peak resident memory stays under 32 MB.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "made_files.h"
#include "support/tool_command.h"
#include "rendered_wav.h"
#include "tool_process.h"

namespace {

constexpr unsigned long long kAddressSpace = 64ull << 20;
constexpr long kPeakKilobytes = 32 * 1024;
constexpr uint64_t kSparseBytes = 3ull << 30;
// Read through byte by byte (the kernel fills each page of it with zeros),
// so smaller, to keep the suite short; still some thousand times the window.
constexpr uint64_t kHoleBytes = 512ull << 20;

class BoundedMemory : public ::testing::Test {
 protected:
  void SetUp() override {
    SKIP_WITHOUT_COMMANDS("sox lame");
    good = made.Make("good.mp3", "lame --silent -b 128 {in} {out}");
    if (measured) limited.addressSpaceBytes = kAddressSpace;
  }

  // The sanitizers' shadow memory fits no address-space limit and swells
  // the resident size, and so does an emulator (qemu-aarch64 for ARM64):
  // there the same runs only look for memory errors.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  const bool measured = false;
#else
  const bool measured = !ToolsRunUnderAnEmulator();
#endif
  void ExpectSmall(const ToolRun& run) const {
    if (measured) {
      EXPECT_LT(run.peakKilobytes, kPeakKilobytes);
    }
  }

  MadeFiles made{2.0};
  std::string good;
  ToolSetting limited;
};

// Three seconds of music and then three gigabytes of nothing (a hole that
// takes no disk).
TEST_F(BoundedMemory, ASparseMultiGigabyteFileAfterTheMusic) {
  const std::string sparse = made.Path("sparse.mp3");
  std::filesystem::copy_file(good, sparse);
  std::filesystem::resize_file(sparse, kSparseBytes);

  // The whole stream through the player's decoder: it refuses the first
  // frame of zeros, as the game would.
  const ToolRun check = RunTool(AssetProgram(), {"check", sparse}, limited);
  EXPECT_EQ(check.exitCode, 2) << check.out << check.err;
  EXPECT_NE(check.out.find("then the decoder refuses the bytes at offset"), std::string::npos)
      << check.out;
  EXPECT_NE(check.out.find(" of " + std::to_string(kSparseBytes)), std::string::npos) << check.out;
  ExpectSmall(check);

  // Played: the music is heard, then the library says it met bad sync.
  const std::string out = made.Path("sparse.wav");
  const ToolRun play = RunTool(PlayProgram(), {"--out", out, sparse}, limited);
  EXPECT_EQ(play.exitCode, 4) << play.err;
  EXPECT_NE(play.out.find("Mp3Music bad sync in mp3 file"), std::string::npos) << play.out;
  RenderedWav wav;
  std::string reason;
  EXPECT_TRUE(ReadRenderedWav(out, wav, reason)) << reason;
  EXPECT_GT(wav.Seconds(), 2.0);
  ExpectSmall(play);
}

// Half a gigabyte of nothing and then the music: the search for the first
// frame reads it all, a window at a time.
TEST_F(BoundedMemory, ASyncSearchThroughAMultiGigabyteHole) {
  const std::string sparse = made.Path("hole-first.mp3");
  {
    std::ifstream in(good, std::ios::binary);
    std::ofstream file(sparse, std::ios::binary);
    file.seekp(static_cast<std::streamoff>(kHoleBytes));
    file << in.rdbuf();
  }
  const ToolRun run =
      RunTool(DecodeProgram(), {"--skip-to-sync", sparse, made.Path("hole.raw")}, limited);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.err.find("; started at byte " + std::to_string(kHoleBytes)), std::string::npos)
      << run.err;
  // The whole track, as the decode of the file without the hole gives it.
  const ToolRun whole = RunTool(DecodeProgram(), {good, made.Path("whole.raw")}, limited);
  ASSERT_EQ(whole.exitCode, 0) << whole.err;
  EXPECT_GT(std::filesystem::file_size(made.Path("hole.raw")), 0u);
  EXPECT_EQ(std::filesystem::file_size(made.Path("hole.raw")),
            std::filesystem::file_size(made.Path("whole.raw")));
  ExpectSmall(run);
}

// /dev/zero never ends and never holds a frame: the search goes on in the
// same memory until a SIGTERM stops it, and leaves no output behind.
TEST_F(BoundedMemory, DevZeroUntilStopped) {
  const std::string out = made.Path("zero.wav");
  RunningTool running = StartTool(DecodeProgram(), {"--skip-to-sync", "/dev/zero", out}, limited);
  usleep(700 * 1000);
  if (running.pid > 0) kill(running.pid, SIGTERM);
  const ToolRun run = FinishTool(running, 20);
  EXPECT_EQ(run.exitCode, 128 + SIGTERM) << run.err;
  EXPECT_EQ(run.killedBy, 0);
  EXPECT_FALSE(std::filesystem::exists(out));
  ExpectSmall(run);
}

// The picture of a ten-minute scene: the level heard is worked out from the
// rendered mix a piece at a time, never from all of it in memory.
TEST_F(BoundedMemory, ThePlotOfATenMinuteScene) {
  if (ToolsRunUnderAnEmulator()) GTEST_SKIP() << "ten minutes take longer than its limit emulated";
  const std::string scene = WriteTextFile(made.Path("long.scene"),
                                          "duration 600\n"
                                          "curve 1 0:0 60:10000\n"
                                          "track 1 good.mp3 fade-in 1 fade-out 1\n"
                                          "zone area 1 at 0 0 radius 0 weight 1 tracks 1\n"
                                          "listener 0 area 1 at 0 0\n");
  const std::string picture = made.Path("long.svg");
  const ToolRun run = RunTool(PlayProgram(), {"--scene", scene, "--plot", picture}, limited);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.out.find("wrote " + picture), std::string::npos) << run.out;
  ExpectSmall(run);
}

// Effects are loaded whole, as the game loads them; checking forty of four
// megabytes each still holds one at a time.
TEST_F(BoundedMemory, ManyEffectsAreCheckedOneAtATime) {
  std::vector<std::string> arguments = {"check"};
  const uint32_t dataBytes = 4u << 20;
  for (int i = 0; i < 40; ++i) {
    const std::string path = made.Path("effect-" + std::to_string(i) + ".wav");
    {
      std::ofstream wav(path, std::ios::binary);
      auto le32 = [&wav](uint32_t v) {
        for (int k = 0; k < 4; ++k) wav.put(static_cast<char>(v >> (8 * k)));
      };
      wav << "RIFF";
      le32(36 + dataBytes);
      wav << "WAVEfmt ";
      le32(16);
      // 16-bit stereo at 44100 Hz.
      const unsigned char format[16] = {1,    0,    2, 0, 0x44, 0xAC, 0,  0,
                                        0x10, 0xB1, 2, 0, 4,    0,    16, 0};
      wav.write(reinterpret_cast<const char*>(format), 16);
      wav << "data";
      le32(dataBytes);
    }
    std::filesystem::resize_file(path, 44 + dataBytes);  // silence, as a hole
    arguments.push_back(path);
  }
  const ToolRun run = RunTool(AssetProgram(), arguments, limited);
  EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 40) << run.out;
  ExpectSmall(run);
}

}  // namespace
