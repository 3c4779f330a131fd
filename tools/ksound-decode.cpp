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
// environment variable KSOUND_MP3_DSP chooses the set, as in the library). The exit status is 0 when the stream
// decoded (up to its end or to a refused frame), 2 when its first header is
// refused (as the player refuses to open it), 1 for usage and file errors.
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
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "mp3/frame_header.h"
#include "mp3/kl3_audio_decoder.h"

namespace {

// The player's input window and refill threshold.
constexpr int32_t kInputBytes = 60000;
constexpr int32_t kRefillBelow = 2500;
constexpr int32_t kLongestFrameOutput = 4608;

int Usage() {
  std::fprintf(stderr, "usage: ksound-decode [--skip-to-sync] INPUT.mp3 OUTPUT\n"
                       "  OUTPUT ending in .wav gets a WAV file, any other (- for standard output)\n"
                       "  raw signed 16-bit little-endian PCM\n");
  return 1;
}

bool EndsWith(const std::string& text, const char* suffix) {
  const size_t n = std::strlen(suffix);
  if (text.size() < n) return false;
  for (size_t i = 0; i < n; ++i) {
    char c = text[text.size() - n + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != suffix[i]) return false;
  }
  return true;
}

// A header that a stream of this decoder can start with: Layer III, a
// supported sampling rate, and a positive length.
int32_t PlausibleFrameLength(const uint8_t* bytes) {
  FrameHeader header;
  std::memset(&header, 0, sizeof header);
  const int32_t length = header.ParseHeader(bytes);
  if (length <= 0 || header.layerCode != 1 || header.sampleRateIndex == 3) return 0;
  return length + header.paddingBit;
}

// Offset of the first frame header of the file, or -1.
long FindFirstSync(FILE* file) {
  std::vector<uint8_t> data;
  uint8_t chunk[65536];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0) data.insert(data.end(), chunk, chunk + n);
  for (size_t i = 0; i + 4 <= data.size(); ++i) {
    const int32_t length = PlausibleFrameLength(&data[i]);
    if (length == 0) continue;
    const size_t next = i + static_cast<size_t>(length);
    if (next + 4 > data.size() || PlausibleFrameLength(&data[next]) != 0) return static_cast<long>(i);
  }
  return -1;
}

void PutLe(uint8_t* p, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) p[i] = static_cast<uint8_t>(value >> (8 * i));
}

void WavHeader(uint8_t* h, const OutputFormat& format, uint32_t dataBytes) {
  const uint32_t blockAlign = static_cast<uint32_t>(format.channels * format.bitsPerSample / 8);
  std::memcpy(h, "RIFF", 4);
  PutLe(h + 4, 36 + dataBytes, 4);
  std::memcpy(h + 8, "WAVEfmt ", 8);
  PutLe(h + 16, 16, 4);
  PutLe(h + 20, 1, 2);  // PCM
  PutLe(h + 22, static_cast<uint32_t>(format.channels), 2);
  PutLe(h + 24, static_cast<uint32_t>(format.sampleRate), 4);
  PutLe(h + 28, static_cast<uint32_t>(format.sampleRate) * blockAlign, 4);
  PutLe(h + 32, blockAlign, 2);
  PutLe(h + 34, static_cast<uint32_t>(format.bitsPerSample), 2);
  std::memcpy(h + 36, "data", 4);
  PutLe(h + 40, dataBytes, 4);
}

// The player's input handling: a window of the file and the count of valid
// bytes from the read position.
struct Input {
  FILE* file = nullptr;
  std::unique_ptr<uint8_t[]> window;
  uint8_t* readPosition = nullptr;
  int32_t bytesAvailable = 0;
  long fileOffset = 0;  // offset in the file of the read position

  void Refill() {
    if (bytesAvailable < 0) bytesAvailable = 0;
    if (bytesAvailable >= kRefillBelow) return;
    if (bytesAvailable > 0) std::memmove(window.get(), readPosition, static_cast<size_t>(bytesAvailable));
    const size_t room = static_cast<size_t>(kInputBytes - bytesAvailable);
    bytesAvailable += static_cast<int32_t>(std::fread(window.get() + bytesAvailable, 1, room, file));
    readPosition = window.get();
  }
};

}  // namespace

int main(int argc, char** argv) {
  bool skipToSync = false;
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--skip-to-sync") == 0) {
      skipToSync = true;
    } else if (argv[i][0] == '-' && argv[i][1] == '-') {
      return Usage();
    } else {
      args.push_back(argv[i]);
    }
  }
  if (args.size() != 2) return Usage();
  const std::string& inputPath = args[0];
  const std::string& outputPath = args[1];

  Input input;
  input.file = std::fopen(inputPath.c_str(), "rb");
  if (input.file == nullptr) {
    std::fprintf(stderr, "ksound-decode: cannot open %s: %s\n", inputPath.c_str(), std::strerror(errno));
    return 1;
  }
  long start = 0;
  if (skipToSync) {
    start = FindFirstSync(input.file);
    if (start < 0) {
      std::fprintf(stderr, "ksound-decode: %s: no frame header found\n", inputPath.c_str());
      std::fclose(input.file);
      return 2;
    }
  }
  std::fseek(input.file, start, SEEK_SET);
  input.fileOffset = start;

  // As the player opens the file: the window zeroed, filled, and the first
  // four bytes taken as the stream's header.
  input.window.reset(new uint8_t[kInputBytes]());
  input.readPosition = input.window.get();
  input.Refill();
  auto decoder = std::make_unique<KL3AudioDecoder>();
  FrameHeader header;
  std::memset(&header, 0, sizeof header);
  const int32_t minimumFrameBytes = header.ParseHeader(input.window.get());
  if (minimumFrameBytes == 0) {
    std::fprintf(stderr, "ksound-decode: %s: first header refused (not a frame header)\n", inputPath.c_str());
    std::fclose(input.file);
    return 2;
  }
  if (decoder->Setup(header, minimumFrameBytes) == 0) {
    std::fprintf(stderr, "ksound-decode: %s: first header refused by the decoder (not Layer III or reserved rate)\n",
                 inputPath.c_str());
    std::fclose(input.file);
    return 2;
  }
  OutputFormat format;
  std::memset(&format, 0, sizeof format);
  decoder->GetOutputFormat(format);

  const bool toStdout = outputPath == "-";
  const bool wav = !toStdout && EndsWith(outputPath, ".wav");
  FILE* out = toStdout ? stdout : std::fopen(outputPath.c_str(), "wb");
  if (out == nullptr) {
    std::fprintf(stderr, "ksound-decode: cannot create %s: %s\n", outputPath.c_str(), std::strerror(errno));
    std::fclose(input.file);
    return 1;
  }
  uint8_t wavHeader[44];
  if (wav) {
    WavHeader(wavHeader, format, 0);
    std::fwrite(wavHeader, 1, sizeof wavHeader, out);
  }

  // The player's DecodePcm loop, with unlimited capacity.
  alignas(4) int16_t pcm[kLongestFrameOutput / 2];
  long frames = 0;
  uint64_t pcmBytes = 0;
  long refusedAt = -1;
  bool writeFailed = false;
  input.Refill();
  while (input.bytesAvailable >= minimumFrameBytes) {
    std::memset(pcm, 0, sizeof pcm);
    DecodeResult result;
    result.consumed = 0;
    result.produced = 0;
    decoder->DecodeFrame(result, input.readPosition, pcm);
    if (result.consumed < 1) {
      refusedAt = input.fileOffset;
      break;
    }
    const int32_t step = result.consumed < input.bytesAvailable ? result.consumed : input.bytesAvailable;
    input.readPosition += step;
    input.fileOffset += step;
    input.bytesAvailable -= result.consumed;
    ++frames;
    if (result.produced > 0) {
      if (std::fwrite(pcm, 1, static_cast<size_t>(result.produced), out) != static_cast<size_t>(result.produced)) {
        writeFailed = true;
        break;
      }
      pcmBytes += static_cast<uint64_t>(result.produced);
    }
    input.Refill();
  }
  std::fclose(input.file);

  if (wav && !writeFailed) {
    const uint32_t dataBytes = pcmBytes > 0xFFFFFFFFull - 36 ? 0xFFFFFFFFu - 36 : static_cast<uint32_t>(pcmBytes);
    WavHeader(wavHeader, format, dataBytes);
    if (std::fseek(out, 0, SEEK_SET) != 0 || std::fwrite(wavHeader, 1, sizeof wavHeader, out) != sizeof wavHeader) {
      writeFailed = true;
    }
  }
  if (std::fflush(out) != 0) writeFailed = true;
  if (!toStdout && std::fclose(out) != 0) writeFailed = true;
  if (writeFailed) {
    std::fprintf(stderr, "ksound-decode: writing %s failed\n", outputPath.c_str());
    return 1;
  }

  const char* version = header.syncWord == 0xFFE ? "MPEG 2.5" : (header.versionBit == 1 ? "MPEG-1" : "MPEG-2");
  std::fprintf(stderr, "ksound-decode: %s Layer III, %d Hz, %d channel%s, %d bits; %ld frames, %llu bytes of PCM",
               version, format.sampleRate, format.channels, format.channels == 1 ? "" : "s", format.bitsPerSample,
               frames, static_cast<unsigned long long>(pcmBytes));
  if (start > 0) std::fprintf(stderr, "; started at byte %ld", start);
  if (refusedAt >= 0) std::fprintf(stderr, "; stopped at a refused frame at byte %ld", refusedAt);
  std::fprintf(stderr, "; %s kernels\n", DspPathName(decoder->dsp->path));
  return 0;
}
