// ksound-decode [--skip-to-sync] INPUT.mp3 OUTPUT
//
// Decodes an MP3 file with the library's Layer III decoder exactly as the
// music player (KMp3Music) does, through the player's own stream
// (ksound::Mp3Stream): the first four bytes of the file judged as its
// header, then frame after frame, each whole by its own header, from a
// 60000-byte input window topped up whenever fewer than 2500 bytes are left,
// until the file ends, a frame is refused, a frame of another format comes
// or the input cannot be read on. The encoder's tag frame is not decoded, and with LAME's tag the
// encoder's padding is trimmed, as the player trims it.
//
// OUTPUT ending in ".wav" gets a 16-bit PCM WAV file; any other OUTPUT
// ("/dev/null" included, "-" for standard output) gets raw signed 16-bit
// little-endian PCM, channels interleaved. One line with the format, the
// frame count and the decoder's kernel set goes to standard error (the
// environment variable KSOUND_MP3_DSP chooses the set, as in the library).
// The exit codes are those of every ksound tool (tools/README.md): 2 when
// the first header is refused (as the player refuses to open it), no frame
// decodes or the input cannot be read to its end (the player ends the track
// where a read fails; what was decoded before is written all the same).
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
#include "mp3_file.h"
#include "music/mp3_stream.h"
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

void WavHeader(uint8_t* h, const ksound::Mp3Format& format, uint32_t dataBytes) {
  PcmWavHeader(h, static_cast<uint16_t>(format.channels), static_cast<uint32_t>(format.sampleRate),
               16, dataBytes);
}

// Where and why the stream ended, when not at the end of the file: "" or
// "; ..." for the summary line. readError: the errno of a read that failed.
std::string EndNote(const ksound::Mp3StreamEnd& end, int64_t start, int readError) {
  const std::string at = std::to_string(static_cast<int64_t>(end.offset) + start);
  switch (end.reason) {
    case ksound::Mp3EndReason::kNotAFrame:
      return "; stopped at a refused frame at byte " + at;
    case ksound::Mp3EndReason::kFormatChange:
      return "; stopped at byte " + at + ", where a frame of another format begins (" +
             DescribeFormat(end.next) + ")";
    case ksound::Mp3EndReason::kCutFrame:
      return "; the file ends inside the frame at byte " + at + ", which is not played";
    case ksound::Mp3EndReason::kTrailingTag:
      return "; an ID3v1 tag follows at byte " + at;
    case ksound::Mp3EndReason::kTrailingBytes:
      return "; bytes that are no frame follow at byte " + at;
    case ksound::Mp3EndReason::kReadError:
      return "; stopped at byte " + at + ": the input could not be read on (" +
             std::strerror(readError) + ")";
    default:
      return "";
  }
}

std::string Unreadable(const std::string& input, const ByteStream& stream) {
  return input + ": cannot be read (" + std::strerror(stream.ReadError()) + ")";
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
      if (stream.ReadError() != 0) return Fail(kExitBadInput, Unreadable(input, stream));
      return Fail(kExitBadInput, input + ": no frame header found");
    }
  }

  ksound::Mp3Stream decode;
  const ksound::Mp3Refusal refusal = decode.Open(stream);
  if (StopRequested() || refusal != ksound::Mp3Refusal::kNone) {
    discardOutput();
    if (StopRequested()) return StopExitCode();
    // What the header was judged on is what could be read.
    if (stream.ReadError() != 0) return Fail(kExitBadInput, Unreadable(input, stream));
    if (refusal == ksound::Mp3Refusal::kId3v2Tag)
      return Fail(kExitBadInput,
                  input +
                      ": first header refused: it begins with an ID3v2 tag (--skip-to-sync starts "
                      "at the first frame header)");
    if (refusal == ksound::Mp3Refusal::kNoMemory) return Fail(kExitBadInput, "out of memory");
    return Fail(kExitBadInput,
                input + (ksound::RefusedAtHeader(refusal)
                             ? ": first header refused (not a frame header)"
                             : ": first header refused by the decoder (not Layer III or reserved "
                               "rate)"));
  }
  const ksound::Mp3Format& format = decode.Reader().Format();

  uint8_t wavHeader[kPcmWavHeaderBytes];
  bool writeFailed = false;
  if (wav) {
    WavHeader(wavHeader, format, 0);
    writeFailed = std::fwrite(wavHeader, 1, sizeof wavHeader, out) != sizeof wavHeader;
  }

  // The player's stream, with unlimited capacity.
  alignas(4) static uint8_t pcm[16 * ksound::Mp3Stream::kLongestFramePcmBytes];
  uint64_t pcmBytes = 0;
  while (!writeFailed && !StopRequested()) {
    const uint32_t produced = decode.ReadPcm(pcm, sizeof pcm);
    if (produced > 0 && std::fwrite(pcm, 1, produced, out) != produced) writeFailed = true;
    pcmBytes += produced;
    if (produced < sizeof pcm) break;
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

  const ksound::Mp3Reader& reader = decode.Reader();
  const unsigned long long frames = reader.FramesRead();
  std::fprintf(stderr, "ksound-decode: %s, 16 bits; %llu frames, %llu bytes of PCM",
               DescribeFormat(format).c_str(), frames, static_cast<unsigned long long>(pcmBytes));
  if (reader.Tag().gapless)
    std::fprintf(stderr, "; the encoder's %d and %d samples of padding trimmed",
                 reader.Tag().encoderDelay, reader.Tag().encoderPadding);
  if (start > 0) std::fprintf(stderr, "; started at byte %lld", static_cast<long long>(start));
  std::fputs(EndNote(reader.End(), start, stream.ReadError()).c_str(), stderr);
  if (StopRequested()) std::fprintf(stderr, "; stopped by a signal");
  std::fprintf(stderr, "; %s kernels\n", ksound::DspPathName(decode.Decoder()->dsp->path));
  if (StopRequested()) return StopExitCode();
  if (frames == 0) return Fail(kExitBadInput, input + ": no whole frame to decode");
  if (reader.End().reason == ksound::Mp3EndReason::kReadError) return kExitBadInput;
  return kExitDone;
}
