// ksound-decode [--skip-to-sync] INPUT.mp3 OUTPUT
//
// Decodes an MP3 file with the library's Layer III decoder exactly as the
// music player (KMp3Music) does: ParseHeader on the first four bytes
// of the file, Setup with that header and length, then DecodeFrame frame after
// frame from a 60000-byte input window that is topped up whenever fewer than
// 2500 bytes are left, for as long as at least the first frame's length is
// available, and stopping at the first frame the decoder refuses.
//
// OUTPUT ending in ".wav" gets a 16-bit PCM WAV file; any other OUTPUT
// ("/dev/null" included, "-" for standard output) gets raw signed 16-bit
// little-endian PCM, channels interleaved. One line with the format, the
// frame count and the decoder's kernel set goes to standard error (the
// environment variable KSOUND_MP3_DSP chooses the set, as in the library).
// The exit codes are those of every ksound tool (tools/README.md): 2 when
// the first header is refused (as the player refuses to open it) or no frame
// decodes.
//
// The input is read as a stream, in the player's window, so a pipe, a
// device or standard input ("-") serves as well as a file, and memory stays
// small whatever its size.
//
// --skip-to-sync starts at the first frame header instead of the first byte,
// for streams that begin with other bytes (a tool option only: the player
// never skips). The header searched for is a Layer III header that ParseHeader
// accepts, with a valid sampling rate, that is followed by another such header
// one frame later (or by the end of the file).
//
// Each frame's PCM is decoded into a zeroed frame buffer: where the player's
// stream buffer would keep older samples (a single-channel frame in a
// two-channel stream writes only the left positions), this tool writes zeros.
//
// SIGINT or SIGTERM ends the decode after the frame in hand, with the WAV
// header written for what was decoded.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "command_line.h"
#include "exit_codes.h"
#include "file_checks.h"
#include "pcm_wav_header.h"
#include "player_decode.h"
#include "stop_signal.h"

namespace {

using namespace ksound_tools;

const char kUsage[] =
    "usage: ksound-decode [--skip-to-sync] INPUT.mp3 OUTPUT\n"
    "\n"
    "Decodes INPUT.mp3 with the sound library's decoder, as its music player does.\n"
    "OUTPUT ending in .wav gets a WAV file, any other (- for standard output) raw\n"
    "signed 16-bit little-endian PCM. INPUT may be a file, a pipe or a device\n"
    "(- for standard input).\n"
    "\n"
    "  --skip-to-sync  start at the first frame header instead of the first byte\n"
    "  --help          show this text\n"
    "  --version       show the version\n"
    "\n"
    "Exit codes: 0 decoded, 1 bad command line, 2 input unreadable or refused,\n"
    "3 output not writable, 130/143 stopped by SIGINT/SIGTERM.\n";

int Fail(int code, const std::string& message) {
  std::fprintf(stderr, "ksound-decode: %s\n", message.c_str());
  return code;
}

void WavHeader(uint8_t* h, const ksound::OutputFormat& format, uint32_t dataBytes) {
  PcmWavHeader(h, static_cast<uint16_t>(format.channels), static_cast<uint32_t>(format.sampleRate),
               static_cast<uint16_t>(format.bitsPerSample), dataBytes);
}

struct Options {
  bool skipToSync = false;
  std::string input;
  std::string output;
};

// 0 to go on, or the exit code (-1 for a successful --help or --version).
int ParseArguments(int argc, char** argv, Options& options) {
  CommandLine line;
  const int read = ReadCommandLine(argc, argv, "ksound-decode", kUsage, {"--skip-to-sync"}, line);
  if (read != 0) return read;
  if (line.words.size() != 2) return UsageError("ksound-decode", "needs INPUT.mp3 and OUTPUT");
  options.skipToSync = line.Has("--skip-to-sync");
  options.input = line.words[0];
  options.output = line.words[1];
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  InstallStopHandlers();
  Options options;
  const int parsed = ParseArguments(argc, argv, options);
  if (parsed != 0) return parsed < 0 ? kExitDone : parsed;
  const std::string input = Printable(options.input);
  const std::string& outputPath = options.output;
  const bool toStdout = outputPath == "-";
  const bool wav = !toStdout && EndsWithNoCase(outputPath, ".wav");
  // Raw samples on a terminal are noise on the screen, never what was meant.
  if (toStdout && isatty(STDOUT_FILENO) != 0)
    return UsageError("ksound-decode",
                      "standard output is a terminal; give it a pipe or a file for the raw PCM");

  const bool fromStdin = options.input == "-";
  const std::string inputProblem = fromStdin ? "" : InputProblem(options.input, InputUse::kStream);
  if (!inputProblem.empty()) return Fail(kExitBadInput, input + ": " + inputProblem);
  // Before the output check, which creates (and so empties) OUTPUT.
  if (!fromStdin && !toStdout && IsSameFile(options.input, outputPath))
    return UsageError("ksound-decode", "OUTPUT must be another file than INPUT");
  if (!toStdout) {
    const std::string outputProblem =
        OutputProblem(outputPath, wav ? OutputUse::kFile : OutputUse::kStream);
    if (!outputProblem.empty())
      return Fail(kExitBadOutput, "cannot write " + Printable(outputPath) + ": " + outputProblem);
  }
  // The output is opened (and checked) first, so that a long search does
  // not end in a file that cannot be written; it is removed again when
  // nothing is decoded into it.
  FILE* out = toStdout ? stdout : std::fopen(outputPath.c_str(), "wb");
  auto discardOutput = [&] {
    if (toStdout) return;
    std::fclose(out);
    std::remove(outputPath.c_str());
  };
  if (out == nullptr)
    return Fail(kExitBadOutput,
                "cannot write " + Printable(outputPath) + ": " + std::strerror(errno));

  std::FILE* inputFile = fromStdin ? stdin : std::fopen(options.input.c_str(), "rb");
  if (inputFile == nullptr) {
    discardOutput();
    // A FIFO without a writer holds the open; a signal there is a stop.
    if (StopRequested()) return StopExitCode();
    return Fail(kExitBadInput, input + ": " + std::strerror(errno));
  }
  struct Closer {
    std::FILE* file;
    ~Closer() {
      if (file != stdin) std::fclose(file);
    }
  } closeInput{inputFile};
  ByteStream stream(inputFile);

  int64_t start = 0;
  if (options.skipToSync) {
    start = stream.SkipToFirstSync();
    if (start < 0) {
      discardOutput();
      if (StopRequested()) return StopExitCode();
      return Fail(kExitBadInput, input + ": no frame header found");
    }
  }

  PlayerDecode decode(stream, start);
  const PlayerDecode::Start opened = decode.Open();
  if (StopRequested() || opened != PlayerDecode::Start::kDecoding) {
    discardOutput();
    if (StopRequested()) return StopExitCode();
    if (opened == PlayerDecode::Start::kNotAHeader && decode.BeginsWithId3Tag())
      return Fail(kExitBadInput,
                  input +
                      ": first header refused: it begins with an ID3v2 tag (--skip-to-sync starts "
                      "at the first frame header)");
    return Fail(
        kExitBadInput,
        input + (opened == PlayerDecode::Start::kNotAHeader
                     ? ": first header refused (not a frame header)"
                     : ": first header refused by the decoder (not Layer III or reserved rate)"));
  }
  const ksound::OutputFormat& format = decode.Format();

  uint8_t wavHeader[kPcmWavHeaderBytes];
  bool writeFailed = false;
  if (wav) {
    WavHeader(wavHeader, format, 0);
    writeFailed = std::fwrite(wavHeader, 1, sizeof wavHeader, out) != sizeof wavHeader;
  }

  // The player's DecodePcm loop, with unlimited capacity.
  alignas(4) int16_t pcm[PlayerDecode::kLongestFrameOutput / 2];
  long frames = 0;
  uint64_t pcmBytes = 0;
  while (!writeFailed && !StopRequested()) {
    const int32_t produced = decode.Next(pcm);
    if (produced < 0) break;
    ++frames;
    if (produced > 0 &&
        std::fwrite(pcm, 1, static_cast<size_t>(produced), out) != static_cast<size_t>(produced))
      writeFailed = true;
    pcmBytes += static_cast<uint64_t>(produced);
  }

  if (wav && !writeFailed) {
    const uint32_t dataBytes =
        pcmBytes > 0xFFFFFFFFull - 36 ? 0xFFFFFFFFu - 36 : static_cast<uint32_t>(pcmBytes);
    WavHeader(wavHeader, format, dataBytes);
    if (std::fseek(out, 0, SEEK_SET) != 0 ||
        std::fwrite(wavHeader, 1, sizeof wavHeader, out) != sizeof wavHeader) {
      writeFailed = true;
    }
  }
  if (std::fflush(out) != 0) writeFailed = true;
  if (!toStdout && std::fclose(out) != 0) writeFailed = true;
  if (writeFailed) return Fail(kExitBadOutput, "writing " + Printable(outputPath) + " failed");

  std::fprintf(stderr, "ksound-decode: %s, %d bits; %ld frames, %llu bytes of PCM",
               decode.Describe().c_str(), format.bitsPerSample, frames,
               static_cast<unsigned long long>(pcmBytes));
  if (start > 0) std::fprintf(stderr, "; started at byte %lld", static_cast<long long>(start));
  if (decode.Refused())
    std::fprintf(stderr, "; stopped at a refused frame at byte %lld",
                 static_cast<long long>(decode.RefusedAt()));
  if (StopRequested()) std::fprintf(stderr, "; stopped by a signal");
  std::fprintf(stderr, "; %s kernels\n", ksound::DspPathName(decode.Kernels()));
  if (StopRequested()) return StopExitCode();
  if (frames == 0) return Fail(kExitBadInput, input + ": no whole frame to decode");
  return kExitDone;
}
