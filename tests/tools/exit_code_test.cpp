// Every tool's exit codes on every kind of bad input, as one table: the
// codes are the same in every tool (tools/README.md), and each refusal is one
// line naming the file and the reason.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/tool_command.h"
#include "made_files.h"
#include "tool_process.h"

namespace {

// Each row of the tables below carries one of these values, so a single loop can run all three
// programs and still know which name and which path belong to the row.
enum Tool { kPlay, kDecode, kAsset };

// The spelling matters beyond the traces: the tests look for it in the usage line, at the start of
// the version line and at the start of error lines, so it has to match what the programs print
// about themselves.
const char* ToolName(Tool tool) {
  return tool == kPlay ? "ksound-play" : tool == kDecode ? "ksound-decode" : "ksound-asset";
}

// An empty result means the tool was not built, as with ksound-asset when libsndfile is absent.
// Loops over several tools skip such a row, so the other tools are still tested.
std::string Program(Tool tool) {
  return tool == kPlay ? PlayProgram() : tool == kDecode ? DecodeProgram() : AssetProgram();
}

// Writes only as many bytes as were really read, so a source shorter than the prefix is copied
// whole and not padded with zeros. The output stream is a temporary, closed at the end of its
// statement, so the file is complete when the function returns.
void CopyPrefix(const std::string& from, const std::string& to, size_t bytes) {
  std::ifstream in(from, std::ios::binary);
  std::vector<char> data(bytes);
  in.read(data.data(), static_cast<std::streamsize>(bytes));
  std::ofstream(to, std::ios::binary).write(data.data(), in.gcount());
}

TEST(ToolExitCodes, HelpAndVersionOnEveryTool) {
  for (const Tool tool : {kPlay, kDecode, kAsset}) {
    SCOPED_TRACE(ToolName(tool));
    if (Program(tool).empty()) continue;
    const ToolRun help = RunTool(Program(tool), {"--help"});
    EXPECT_EQ(help.exitCode, 0) << help.err;
    EXPECT_NE(help.out.find(std::string("usage: ") + ToolName(tool)), std::string::npos);
    EXPECT_NE(help.out.find("Exit codes"), std::string::npos) << help.out;
    const ToolRun version = RunTool(Program(tool), {"--version"});
    EXPECT_EQ(version.exitCode, 0) << version.err;
    // A reverse search from position 0 can match only at the very start, so this demands that the
    // version line begins with the name, and not merely that it contains it.
    EXPECT_EQ(version.out.rfind(std::string(ToolName(tool)) + " (ksound) ", 0), 0u) << version.out;
    const ToolRun bad = RunTool(Program(tool), {"--no-such-option"});
    EXPECT_EQ(bad.exitCode, 1);
    EXPECT_NE(bad.err.find("unknown option '--no-such-option'"), std::string::npos) << bad.err;
  }
}

// Works in two halves: first one folder is filled with files that are each wrong in one way, then
// every row runs one tool once and compares the exit code and a piece of standard error. A new
// kind of bad input needs a file above and a row for each tool that meets it.
TEST(ToolExitCodes, EveryBadInputAndOutputHasItsCodeAndOneLine) {
  SKIP_WITHOUT_COMMANDS("sox lame ffmpeg");
  const MadeFiles made;
  const std::string good = made.Make("good.mp3", "lame --silent -b 128 {in} {out}");
  const std::string goodWav = made.Tone();
  // The tag moves the first frame header away from byte 0. The three tools each meet this file and
  // word it differently, so it appears in several rows.
  made.Make("id3.mp3", "lame --silent --add-id3v2 --tt Theme {in} {out}");
  // IMA ADPCM adds fields to the format chunk, which makes it 20 bytes instead of the 16 of plain
  // PCM; the row below expects that number.
  made.Make("ima.wav", "sox {in} -r 22050 -e ima-adpcm {out}");
  // ffmpeg puts a LIST chunk with its own name into the WAV files it writes, which is what this
  // file is for.
  made.Make("list.wav", "ffmpeg -y -i {in} -c:a pcm_s16le {out}");
  // One mono sample of 8 bits is a data chunk of a single byte, below the 4 the library needs.
  made.Make("one-sample.wav", "sox {in} -c 1 -b 8 {out} trim 0 1s");
  // File names are appended to this directly, so it has to end in a slash.
  const std::string& dir = made.Folder();
  WriteTextFile(dir + "text.mp3", "These are the lyrics, not the song.\n");
  WriteTextFile(dir + "empty.mp3", "");
  // Zones and no listener: the controller would play nothing at all.
  WriteTextFile(dir + "lost.scene",
                "curve 1 0:0 60:10000\n"
                "track 1 good.mp3 fade-in 1 fade-out 1\n"
                "zone area 1 at 0 0 radius 0 weight 1 tracks 1\n");
  // A folder and, below, a FIFO get names ending in .mp3, so that only the kind of file can be the
  // reason for the refusal, not the name.
  std::filesystem::create_directory(dir + "folder.mp3");
  // Nothing ever opens the other end. A tool that opened this FIFO in the ordinary blocking way
  // would hang the test, so the refusal has to come from looking at its type first.
  ASSERT_EQ(mkfifo((dir + "fifo.mp3").c_str(), 0644), 0);
  // A WAV file has 12 bytes of RIFF header and 8 of chunk header before the format fields, so 30
  // bytes leave 10 of the 16 format bytes.
  CopyPrefix(goodWav, dir + "truncated.wav", 30);
  // The byte 0xFF occurs nowhere in valid UTF-8. ksound-play refuses the name and prints the byte
  // escaped, while ksound-decode takes the same file and succeeds.
  std::filesystem::copy_file(good, dir + "bad\xff.mp3");
  // Frames, then bytes the decoder refuses: the preflight passes (it reads
  // the first header), the library refuses while it plays.
  std::filesystem::copy_file(good, dir + "junk-end.mp3");
  // Appended, so the good frames stay in front. The letter U is 0x55, and a frame header starts
  // with 0xFF, so no frame can be found in these 3000 bytes.
  std::ofstream(dir + "junk-end.mp3", std::ios::binary | std::ios::app) << std::string(3000, 'U');

  // An effect whose data chunk claims 512 MB, and holds them as a hole.
  std::filesystem::copy_file(goodWav, dir + "huge.wav");
  {
    // Opening for reading and writing together keeps the contents; an output stream alone would
    // empty the copy.
    std::fstream huge(dir + "huge.wav", std::ios::binary | std::ios::in | std::ios::out);
    // The data chunk's size field: 12 bytes of RIFF header, 24 of format chunk and 4 of the
    // chunk's name come before it.
    huge.seekp(40);
    // Little-endian, so these bytes read 0x20000000, the 536870912 that the row's message names.
    const char size[4] = {0, 0, 0, 0x20};
    huge.write(size, 4);
  }
  // 600 MB is more than the 512 MB claimed, so the chunk is not cut short and its size is the only
  // thing left to refuse.
  std::filesystem::resize_file(dir + "huge.wav", 600u << 20);
  // A folder deep enough that the path passes what the music player keeps.
  std::string deep = dir;
  while (deep.size() < 270) deep += "a-long-folder-name/";
  // Each folder name has 18 characters, well within what a file system allows for one name; only
  // the whole path, 270 characters or more, is too long.
  std::filesystem::create_directories(deep);
  std::filesystem::copy_file(good, deep + "theme.mp3");

  struct Case {
    Tool tool;
    std::vector<std::string> arguments;
    int exitCode;
    const char* message;  // in standard error, "" for none at all
  };
  // Shared by several rows, which simply write over it, so no row may rely on what an earlier one
  // left there.
  const std::string out = dir + "out.wav";
  const Case cases[] = {
      // 0: done.
      {kPlay, {"--out", out, good, goodWav}, 0, ""},
      {kDecode, {good, out}, 0, "MPEG-1 Layer III, 44100 Hz"},
      {kDecode, {dir + "bad\xff.mp3", dir + "out.raw"}, 0, "MPEG-1 Layer III"},
      {kAsset, {"check", good, goodWav}, 0, ""},
      // 1: the command line.
      {kPlay, {}, 1, "no MUSIC.mp3 given"},
      {kDecode, {good}, 1, "needs INPUT.mp3 and OUTPUT"},
      {kAsset, {"mend", good}, 1, "unknown command 'mend'"},
      {kAsset, {"fix", goodWav, goodWav}, 1, "OUT must be another file than IN"},
      // 2: an input that cannot be read or that the library refuses.
      {kPlay, {dir + "missing.mp3"}, 2, "missing.mp3: no such file"},
      {kPlay, {dir + "folder.mp3"}, 2, "folder.mp3: is a directory"},
      {kPlay, {dir + "fifo.mp3"}, 2, "fifo.mp3: is a FIFO, not a regular file"},
      {kPlay, {"/dev/zero"}, 2, "/dev/zero: is a character device, not a regular file"},
      {kPlay, {dir + "empty.mp3"}, 2, "empty.mp3: is empty"},
      {kPlay, {dir + "text.mp3"}, 2, "text.mp3: is text, not MP3 music"},
      {kPlay,
       {dir + "id3.mp3"},
       2,
       "id3.mp3: begins with an ID3v2 tag; the library needs a frame header at byte 0 "
       "(ksound-asset fix strips it)"},
      {kPlay, {good, dir + "ima.wav"}, 2, "ima.wav: has a 20-byte format chunk"},
      {kPlay, {good, dir + "list.wav"}, 2, "list.wav: has a 'LIST' chunk of"},
      {kPlay, {good, dir + "truncated.wav"}, 2, "truncated.wav: ends inside its format chunk"},
      {kPlay,
       {good, dir + "one-sample.wav"},
       2,
       "one-sample.wav: holds too few samples: a data chunk of 1 byte, and the library needs 4"},
      {kPlay,
       {good, dir + "huge.wav"},
       2,
       "huge.wav: has a data chunk of 536870912 bytes, more than one sound buffer holds"},
      {kPlay, {dir + "bad\xff.mp3"}, 2, "bad\\xFF.mp3: the name is not valid UTF-8"},
      {kPlay, {deep + "theme.mp3"}, 2, "theme.mp3: has a path of"},
      {kPlay, {"--out", out, "--scene", dir + "lost.scene"}, 2, "has zones but no listener line"},
      {kDecode, {dir + "missing.mp3", dir + "out.raw"}, 2, "missing.mp3: no such file"},
      {kDecode, {dir + "folder.mp3", dir + "out.raw"}, 2, "folder.mp3: is a directory"},
      {kDecode, {dir + "empty.mp3", dir + "out.raw"}, 2, "empty.mp3: is empty"},
      {kDecode, {dir + "text.mp3", dir + "out.raw"}, 2, "first header refused"},
      {kDecode, {dir + "id3.mp3", dir + "out.raw"}, 2, "first header refused"},
      {kDecode, {dir + "id3.mp3", dir + "out.raw"}, 2, "begins with an ID3v2 tag (--skip-to-sync"},
      {kAsset, {"check", good, dir + "id3.mp3"}, 2, ""},
      {kAsset, {"check", dir + "folder.mp3"}, 2, "folder.mp3: is a directory"},
      {kAsset,
       {"fix", dir + "text.mp3", dir + "fixed.mp3"},
       2,
       "cannot fix: is text, not MP3 music"},
      {kAsset, {"fix", dir + "fifo.mp3", dir + "fixed.mp3"}, 2, "is a FIFO, not a regular file"},
      // 3: an output that cannot be written.
      {kPlay, {"--out", dir + "folder.mp3", good}, 3, "is a directory"},
      {kPlay, {"--out", "/dev/full", good}, 3, "/dev/full': is a character device"},
      {kPlay, {"--out", dir + "no/such/folder.wav", good}, 3, "No such file or directory"},
      // A FIFO would hold the run in its open until something read it.
      {kPlay, {"--plot", dir + "fifo.mp3", good}, 3, "fifo.mp3': is a FIFO, not a regular file"},
      {kPlay, {"--plot", dir + "folder.mp3", good}, 3, "folder.mp3': is a directory"},
      {kPlay, {"--plot", dir + "no/such/plot.svg", good}, 3, "No such file or directory"},
      {kDecode, {good, dir + "folder.mp3"}, 3, "is a directory"},
      {kDecode, {good, "/dev/full"}, 3, "writing /dev/full failed"},
      {kAsset, {"fix", dir + "id3.mp3", dir + "folder.mp3"}, 3, "is a directory"},
      {kAsset, {"fix", dir + "id3.mp3", dir + "no/such/fixed.mp3"}, 3, "No such file or directory"},
      // 4: the library failed while running.
      {kPlay, {"--out", out, dir + "junk-end.mp3"}, 4, "reported a failure while playing"},
  };
  for (const Case& item : cases) {
    // The trace holds the whole command line, since rows of one tool would otherwise look alike in
    // a failure.
    std::string trace = std::string(ToolName(item.tool));
    for (const std::string& argument : item.arguments) trace += " " + argument;
    SCOPED_TRACE(trace);
    if (Program(item.tool).empty()) continue;
    const ToolRun run = RunTool(Program(item.tool), item.arguments);
    EXPECT_EQ(run.exitCode, item.exitCode) << run.err;
    // An empty message is a check of its own: standard error must hold nothing. It also fits a row
    // with code 2, since the verdict of ksound-asset check on id3.mp3 goes to standard output.
    if (item.message[0] == 0) {
      EXPECT_EQ(run.err, "");
    } else {
      EXPECT_NE(run.err.find(item.message), std::string::npos) << run.err;
    }
    // Refusals before anything runs are one line each.
    if (item.exitCode == 2 && item.tool == kPlay) {
      // Counting line ends catches a second message, which the search for a piece of text above
      // would let through.
      EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    }
  }
}

// An output that names an input (or, for ksound-play, the other output) is
// a bad command line, found before the output is created: the input is
// still whole afterwards.
TEST(ToolExitCodes, AnOutputOverAnInputIsRefusedAndTheInputKept) {
  SKIP_WITHOUT_COMMANDS("sox lame");
  const MadeFiles made(0.5);
  const std::string music = made.Make("theme.mp3", "lame --silent {in} {out}");
  const std::string effect = made.Tone();
  // The runs with this scene give no music or effect on the command line, so the tool can learn
  // only from inside the scene that the effect is one of its inputs.
  const std::string scene = WriteTextFile(made.Path("walk.scene"),
                                          "curve 1 0:0 60:10000\n"
                                          "track 1 theme.mp3 fade-in 1 fade-out 1\n"
                                          "zone area 1 at 0 0 radius 0 weight 1 tracks 1\n"
                                          "listener 0 area 1 at 0 0\n"
                                          "effect 1 " +
                                              effect + "\n");
  // The link has another name for the same file, so comparing paths as text would miss it.
  const std::string link = made.Path("link to theme.mp3");
  std::filesystem::create_symlink(music, link);
  // A file that cannot be opened gives an empty string, so an input that was deleted fails the
  // comparison just as a changed one does.
  auto bytes = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  };
  const std::string musicBytes = bytes(music);
  const std::string effectBytes = bytes(effect);
  const std::string sceneBytes = bytes(scene);
  // Nothing creates this file, so the clash between the two outputs has to be found while neither
  // exists.
  const std::string picture = made.Path("both.wav");

  const struct {
    Tool tool;
    std::vector<std::string> arguments;
    const char* message;
  } cases[] = {
      {kDecode, {music, music}, "OUTPUT must be another file than INPUT"},
      {kDecode, {music, link}, "OUTPUT must be another file than INPUT"},
      {kPlay, {"--out", music, music}, "--out would overwrite its input"},
      {kPlay, {"--out", link, music}, "--out would overwrite its input"},
      {kPlay, {"--out", effect, music, effect}, "--out would overwrite its input"},
      {kPlay, {"--plot", music, music}, "--plot would overwrite its input"},
      {kPlay, {"--out", effect, "--scene", scene}, "--out would overwrite its input"},
      {kPlay, {"--plot", scene, "--scene", scene}, "--plot would overwrite its input"},
      {kPlay, {"--out", picture, "--plot", picture, music}, "--plot and --out name one file"},
  };
  for (const auto& item : cases) {
    std::string trace = std::string(ToolName(item.tool));
    for (const std::string& argument : item.arguments) trace += " " + argument;
    SCOPED_TRACE(trace);
    const ToolRun run = RunTool(Program(item.tool), item.arguments);
    EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
    EXPECT_NE(run.err.find(item.message), std::string::npos) << run.err;
    // Compared after every row, so damage is reported under the command line that did it.
    EXPECT_EQ(bytes(music), musicBytes);
    EXPECT_EQ(bytes(effect), effectBytes);
    EXPECT_EQ(bytes(scene), sceneBytes);
  }
}

// What a tool prints on standard output is its result (check's verdict,
// the files ksound-play wrote): lost to a full disk, it is no success.
TEST(ToolExitCodes, AReportThatCannotBeWrittenIsNoSuccess) {
  SKIP_WITHOUT_COMMANDS("sox lame");
  const MadeFiles made(0.5);
  const std::string good = made.Make("good.mp3", "lame --silent {in} {out}");
  // The arguments are shell text here, not a list, because the redirections below need a shell;
  // that is why each path goes through Quoted.
  const struct {
    Tool tool;
    std::string arguments;
  } cases[] = {
      {kAsset, "check " + Quoted(good)},
      {kPlay, "--out " + Quoted(made.Path("played.wav")) + " " + Quoted(good)},
  };
  const std::string errors = made.Path("errors.txt");
  for (const auto& item : cases) {
    SCOPED_TRACE(ToolName(item.tool));
    if (Program(item.tool).empty()) continue;
    const std::string run = ToolCommand(Program(item.tool)) + " " + item.arguments;
    // The same command first has to succeed with a working output, so that the failure in the next
    // step can come only from the full device.
    EXPECT_TRUE(Shell(run + " > /dev/null"));
    // Every write to /dev/full fails as on a full disk. The closing test turns exit code 3, and no
    // other, into success for the shell.
    EXPECT_TRUE(Shell(run + " > /dev/full 2> " + Quoted(errors) + "; test $? -eq 3"));
    std::ifstream in(errors);
    const std::string said((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Equality, not a search: the line about the report must be the only thing on standard error.
    EXPECT_EQ(said, std::string(ToolName(item.tool)) +
                        ": writing the report to standard output failed\n");
  }
}

TEST(ToolExitCodes, DecodeReadsStandardInput) {
  SKIP_WITHOUT_COMMANDS("sox lame");
  const MadeFiles made(0.5);
  ToolSetting piped;
  piped.stdinPath = made.Make("good.mp3", "lame --silent {in} {out}");
  const ToolRun fromFile = RunTool(DecodeProgram(), {piped.stdinPath, made.Path("file.raw")});
  const ToolRun fromStdin = RunTool(DecodeProgram(), {"-", made.Path("stdin.raw")}, piped);
  EXPECT_EQ(fromStdin.exitCode, 0) << fromStdin.err;
  // The two runs have different input and output names, so equal text also means that the report
  // carries none of them.
  EXPECT_EQ(fromStdin.err, fromFile.err);
  std::ifstream a(made.Path("file.raw"), std::ios::binary);
  std::ifstream b(made.Path("stdin.raw"), std::ios::binary);
  const std::string fileBytes((std::istreambuf_iterator<char>(a)),
                              std::istreambuf_iterator<char>());
  const std::string stdinBytes((std::istreambuf_iterator<char>(b)),
                               std::istreambuf_iterator<char>());
  // Two missing files would both read as empty and compare equal; this rules that out.
  EXPECT_GT(fileBytes.size(), 0u);
  EXPECT_EQ(fileBytes, stdinBytes);
}

// An input that cannot be read on is no success: the stream ends after the
// last whole frame read, as the player ends the track at a read error (a
// file cut there plays the same frames), what was decoded is kept, and the
// line says where and why. One that cannot be read at all is refused.
TEST(ToolExitCodes, DecodeSaysWhereAReadErrorEndsTheStream) {
  SKIP_WITHOUT_COMMANDS("sox lame");
  const MadeFiles made;
  const std::string good = made.Make("good.mp3", "lame --silent -b 128 {in} {out}");
  // At 128 kbit/s and 44.1 kHz a frame takes about 418 bytes, so 20000 bytes hold 47 whole frames
  // and part of the 48th. The cut has to fall inside a frame for the note expected below. The size
  // also has to fit in the socket's buffer, because it is all written before anything reads.
  constexpr size_t kReadable = 20000;
  const std::string cut = made.Path("cut.mp3");
  CopyPrefix(good, cut, kReadable);
  // The cut file gives the reference: where the last whole frame ends, and the samples that a
  // stream broken off at the same byte must give too.
  const ToolRun cutRun = RunTool(DecodeProgram(), {cut, made.Path("cut.raw")});
  ASSERT_EQ(cutRun.exitCode, 0) << cutRun.err;
  const std::string cutNote = "; the file ends inside the frame at byte ";
  const size_t cutAt = cutRun.err.find(cutNote);
  ASSERT_NE(cutAt, std::string::npos) << cutRun.err;
  // Takes the digits between the note and the next comma: from "at byte 19000, ..." it would take
  // "19000". It stays text, since it is only put into the message expected from the second run.
  const std::string lastFrameEnd = cutRun.err.substr(
      cutAt + cutNote.size(), cutRun.err.find(',', cutAt) - cutAt - cutNote.size());

  // A socket whose peer went away with data unread: its reads give the
  // bytes sent, then fail with ECONNRESET.
  int sockets[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sockets), 0);
  // This byte is never read, and that is its purpose: without it, closing the other end would look
  // like an ordinary end of file and not like an error.
  ASSERT_EQ(write(sockets[1], "x", 1), 1);
  std::ifstream source(good, std::ios::binary);
  std::vector<char> readable(kReadable);
  source.read(readable.data(), static_cast<std::streamsize>(kReadable));
  // The whole prefix must be queued in one write; a shorter one would move the last whole frame
  // and spoil the comparison with the cut file.
  ASSERT_EQ(write(sockets[0], readable.data(), kReadable), static_cast<ssize_t>(kReadable));
  // Closed before the tool starts, so the error is already waiting behind the queued bytes and the
  // result does not depend on timing.
  close(sockets[0]);
  ToolSetting socket;
  socket.stdinDescriptor = sockets[1];
  const ToolRun failed = RunTool(DecodeProgram(), {"-", made.Path("failed.raw")}, socket);
  close(sockets[1]);
  EXPECT_EQ(failed.exitCode, 2) << failed.err;
  EXPECT_NE(failed.err.find("; stopped at byte " + lastFrameEnd +
                            ": the input could not be read on (" + std::strerror(ECONNRESET) + ")"),
            std::string::npos)
      << failed.err;
  EXPECT_EQ(std::count(failed.err.begin(), failed.err.end(), '\n'), 1) << failed.err;
  const auto bytesOf = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  };
  const std::string decoded = bytesOf(made.Path("failed.raw"));
  EXPECT_GT(decoded.size(), 0u);
  // Exit code 2 does not mean the output is dropped: it must hold exactly the samples of the cut
  // file, no fewer and no stray ones from the broken frame.
  EXPECT_EQ(decoded, bytesOf(made.Path("cut.raw")));

  ToolSetting folder;
  // A folder can be opened for reading, but reading from it fails with EISDIR, so here the very
  // first read fails.
  folder.stdinPath = made.Folder();
  const ToolRun unreadable = RunTool(DecodeProgram(), {"-", made.Path("none.raw")}, folder);
  EXPECT_EQ(unreadable.exitCode, 2);
  EXPECT_EQ(unreadable.err,
            std::string("ksound-decode: -: cannot be read (") + std::strerror(EISDIR) + ")\n");
  // With nothing read, the refusal has to come before the output is created, unlike the broken
  // stream above, which keeps its samples.
  EXPECT_FALSE(std::filesystem::exists(made.Path("none.raw")));
}

// Raw PCM is for a pipe or a file: on a terminal it is refused before
// anything is decoded.
TEST(ToolExitCodes, DecodeToATerminalIsABadCommandLine) {
  SKIP_WITHOUT_COMMANDS("sox lame");
  const MadeFiles made(0.5);
  const std::string good = made.Make("good.mp3", "lame --silent {in} {out}");
  ToolSetting terminal;
  terminal.terminalStdout = true;
  const ToolRun run = RunTool(DecodeProgram(), {good, "-"}, terminal);
  EXPECT_EQ(run.exitCode, 1) << run.err;
  // Not even a first block of samples may reach the terminal before the refusal.
  EXPECT_EQ(run.out, "");
  EXPECT_NE(run.err.find("standard output is a terminal"), std::string::npos) << run.err;
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
}

TEST(ToolExitCodes, NoSoundOutputIsALibraryFailure) {
  SKIP_WITHOUT_COMMANDS("sox lame");
  const MadeFiles made(0.5);
  const std::string good = made.Make("good.mp3", "lame --silent {in} {out}");
  // The music is good and the command line is right, so the setting that takes the sound output
  // away is the only cause, and the code is 4, not 1 or 2.
  const ToolRun run = RunKsoundPlay({good}, {{"KSOUND_OUTPUT", "none"}});
  EXPECT_EQ(run.exitCode, 4);
  EXPECT_NE(run.err.find("no sound output"), std::string::npos) << run.err;
}

}  // namespace
