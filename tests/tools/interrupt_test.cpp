// SIGINT and SIGTERM stop every tool promptly, with its output file
// complete: a render of an hour-long scene, and a decode waiting on a pipe.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "made_files.h"
#include "rendered_wav.h"
#include "tool_process.h"

namespace {

TEST(ToolInterrupts, SigtermEndsARenderWithACompleteWavFile) {
  SKIP_WITHOUT_COMMANDS("sox lame");
  const MadeFiles made(2.0);
  made.Make("theme.mp3", "lame --silent {in} {out}");
  const std::string scene = WriteTextFile(made.Path("hour.scene"),
                                          "duration 3600\n"
                                          "curve 1 0:0 60:10000\n"
                                          "track 1 theme.mp3 fade-in 1 fade-out 1\n"
                                          "zone area 1 at 0 0 radius 0 weight 1 tracks 1\n"
                                          "listener 0 area 1 at 0 0\n");
  const std::string out = made.Path("hour.wav");
  RunningTool running = StartTool(PlayProgram(), {"--out", out, "--scene", scene});
  usleep(600 * 1000);
  if (running.pid > 0) kill(running.pid, SIGTERM);
  const ToolRun run = FinishTool(running, 20);
  EXPECT_EQ(run.exitCode, 128 + SIGTERM) << run.err;
  EXPECT_NE(run.out.find("wrote " + out), std::string::npos) << run.out;
  RenderedWav wav;
  std::string reason;
  ASSERT_TRUE(ReadRenderedWav(out, wav, reason)) << reason;
  EXPECT_GT(wav.Seconds(), 0.0);
  EXPECT_LT(wav.Seconds(), 3600.0);
}

// The decoder reads a pipe a window at a time; a SIGINT while it waits for
// more ends the read at once and the WAV holds what was decoded.
TEST(ToolInterrupts, SigintEndsADecodeWaitingOnAPipe) {
  SKIP_WITHOUT_COMMANDS("sox lame");
  const MadeFiles made(8.0);
  const std::string mp3 = made.Make("long.mp3", "lame --silent -b 128 {in} {out}");
  const std::string fifo = made.Path("music.fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  const std::string out = made.Path("piped.wav");
  // A decoder that left early shows as a failed write, not as this test's end.
  signal(SIGPIPE, SIG_IGN);
  RunningTool running = StartTool(DecodeProgram(), {fifo, out});
  const int writer = open(fifo.c_str(), O_WRONLY);
  ASSERT_GE(writer, 0);
  std::ifstream in(mp3, std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
  // More than one window (60000 bytes), less than the whole: the decoder
  // works through the first window and waits for the second.
  ASSERT_GT(bytes.size(), 100000u);
  ASSERT_EQ(write(writer, bytes.data(), 90000), 90000);
  usleep(400 * 1000);
  if (running.pid > 0) kill(running.pid, SIGINT);
  const ToolRun run = FinishTool(running, 20);
  close(writer);
  EXPECT_EQ(run.exitCode, 128 + SIGINT) << run.err;
  EXPECT_NE(run.err.find("stopped by a signal"), std::string::npos) << run.err;
  RenderedWav wav;
  std::string reason;
  ASSERT_TRUE(ReadRenderedWav(out, wav, reason)) << reason;
  EXPECT_GT(wav.Seconds(), 1.0);
  EXPECT_LT(wav.Seconds(), 8.0);
}

// Before any byte: a FIFO with no writer yet holds the decoder in its open;
// a signal there is a stop like any other, not an unreadable input, and
// leaves no output behind.
TEST(ToolInterrupts, SigtermEndsADecodeWaitingForAPipeToOpen) {
  SKIP_WITHOUT_COMMANDS("sox");
  const MadeFiles made(0.5);
  const std::string fifo = made.Path("no writer.fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  const std::string out = made.Path("piped.wav");
  RunningTool running = StartTool(DecodeProgram(), {fifo, out});
  usleep(300 * 1000);
  if (running.pid > 0) kill(running.pid, SIGTERM);
  const ToolRun run = FinishTool(running, 20);
  EXPECT_EQ(run.exitCode, 128 + SIGTERM) << run.err;
  EXPECT_EQ(run.err.find("Interrupted"), std::string::npos) << run.err;
  EXPECT_FALSE(std::filesystem::exists(out));
}

// A fix stopped half-way leaves neither OUT nor its temporary file.
TEST(ToolInterrupts, SigtermEndsAFixWithoutAHalfWrittenFile) {
  if (AssetProgram().empty()) GTEST_SKIP() << "ksound-asset was not built (no libsndfile)";
  SKIP_WITHOUT_COMMANDS("sox");
  const MadeFiles made(0.5);
  // A LIST chunk to drop and 200 MB of samples to copy (a hole): as much as
  // one sound buffer holds, or fix would refuse it before writing.
  const std::string in = made.Path("long.wav");
  {
    std::ofstream wav(in, std::ios::binary);
    const uint32_t data = 200u << 20;
    auto le32 = [&wav](uint32_t v) {
      for (int i = 0; i < 4; ++i) wav.put(static_cast<char>(v >> (8 * i)));
    };
    wav << "RIFF";
    le32(4 + 24 + 12 + 8 + data);
    wav << "WAVEfmt ";
    le32(16);
    const unsigned char format[16] = {1, 0, 2, 0, 0x22, 0x56, 0, 0, 0x88, 0x58, 1, 0, 4, 0, 16, 0};
    wav.write(reinterpret_cast<const char*>(format), 16);
    wav << "LIST";
    le32(4);
    wav << "INFO"
        << "data";
    le32(data);
  }
  std::filesystem::resize_file(in, std::filesystem::file_size(in) + (200u << 20));
  const std::string out = made.Path("fixed.wav");
  RunningTool running = StartTool(AssetProgram(), {"fix", in, out});
  // Stopped while it writes: once its temporary file is there.
  bool writing = false;
  for (int waits = 0; waits < 500 && !writing; ++waits) {
    usleep(10 * 1000);
    for (const auto& entry : std::filesystem::directory_iterator(made.Folder()))
      writing = writing || entry.path().filename().string().rfind("fixed.wav.part", 0) == 0;
  }
  EXPECT_TRUE(writing);
  usleep(50 * 1000);
  if (running.pid > 0) kill(running.pid, SIGTERM);
  const ToolRun run = FinishTool(running, 20);
  EXPECT_EQ(run.exitCode, 128 + SIGTERM) << run.out << run.err;
  for (const auto& entry : std::filesystem::directory_iterator(made.Folder()))
    EXPECT_EQ(entry.path().filename().string().find("fixed.wav"), std::string::npos)
        << entry.path();
}

}  // namespace
