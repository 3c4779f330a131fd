// Feeds arbitrary bytes to the Layer III decoder as an MP3 file, exactly as
// the music player runs it: a 60000-byte input window, zeroed when
// the file is opened and topped up whenever fewer than 2500 bytes are left;
// ParseHeader on its first four bytes; Setup; then DecodeFrame frame after
// frame while at least the first frame's length is available, stopping at the
// first refused frame. Then the file loops once, as a looping stream does
// (Rewind: back to the start with the decoder as the last frame left it), and
// a second Setup starts the stream afresh for a few frames. All of it runs
// once with each kernel set that the processor can run.
//
// The window and each frame's PCM destination are heap blocks of exactly
// their sizes, so the sanitizers see any read past the window or write past
// the frame. The decoder must consume either nothing or its frame's length,
// produce exactly frameOutputBytes for every frame it consumes, and keep its
// internal positions in range.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "mp3/frame_header.h"
#include "mp3/kl3_audio_decoder.h"

namespace ksound {
namespace {

constexpr int32_t kInputBytes = 60000;
constexpr int32_t kRefillBelow = 2500;

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

// The player's input: a window over the file and the valid bytes from the
// read position.
struct PlayerInput {
  const uint8_t* file = nullptr;
  size_t fileSize = 0;
  size_t filePosition = 0;
  uint8_t* window = nullptr;
  uint8_t* readPosition = nullptr;
  int32_t bytesAvailable = 0;

  void Refill() {
    if (bytesAvailable < 0) bytesAvailable = 0;
    if (bytesAvailable >= kRefillBelow) return;
    if (bytesAvailable > 0) std::memmove(window, readPosition, static_cast<size_t>(bytesAvailable));
    size_t count = static_cast<size_t>(kInputBytes - bytesAvailable);
    if (count > fileSize - filePosition) count = fileSize - filePosition;
    if (count > 0) std::memcpy(window + bytesAvailable, file + filePosition, count);
    filePosition += count;
    bytesAvailable += static_cast<int32_t>(count);
    readPosition = window;
  }

  void Rewind() {
    filePosition = 0;
    bytesAvailable = 0;
  }
};

void CheckState(const KL3AudioDecoder& d) {
  Check(d.reservoirFill >= 0 && d.reservoirFill <= kReservoirBytes);
  Check(d.bitPosition >= 0 && d.bitPosition <= 8 * kReservoirBytes);
  Check(d.lsfGranuleSlot == 0 || d.lsfGranuleSlot == 1);
  for (int ch = 0; ch < 2; ++ch) {
    Check(d.synthesis.ringPosition[ch] >= 0 && d.synthesis.ringPosition[ch] < 512 &&
          d.synthesis.ringPosition[ch] % 32 == 0);
    for (int slot = 0; slot < 2; ++slot)
      Check(d.nonzeroLines[slot][ch] >= 0 && d.nonzeroLines[slot][ch] <= 576);
  }
  for (int i = 0; i < kReservoirGuardBytes; ++i) Check(d.reservoir[kReservoirBytes + i] == 0);
}

// The player's DecodePcm over the file, up to frameLimit frames; the number
// of frames decoded.
int DecodeAll(KL3AudioDecoder& decoder, PlayerInput& input, int32_t minimumFrameBytes,
              int32_t frameOutputBytes, int frameLimit = 1 << 30) {
  int frames = 0;
  input.Refill();
  while (input.bytesAvailable >= minimumFrameBytes && frames < frameLimit) {
    int16_t* pcm = static_cast<int16_t*>(std::malloc(static_cast<size_t>(frameOutputBytes)));
    DecodeResult result;
    result.consumed = 0;
    result.produced = 0;
    decoder.DecodeFrame(result, input.readPosition, pcm);
    std::free(pcm);
    CheckState(decoder);
    if (result.consumed < 1) {
      Check(result.consumed == 0 && result.produced == 0);
      break;
    }
    Check(result.consumed == decoder.paddedFrameLength);
    Check(result.consumed <= 1441);
    Check(result.produced == frameOutputBytes);
    const int32_t step =
        result.consumed < input.bytesAvailable ? result.consumed : input.bytesAvailable;
    input.readPosition += step;
    input.bytesAvailable -= result.consumed;
    ++frames;
    input.Refill();
  }
  return frames;
}

// The whole run with one kernel set, installed after each Setup.
void RunWithKernels(const uint8_t* data, size_t size, DspPath path) {
  auto decoder = std::make_unique<KL3AudioDecoder>();
  PlayerInput input;
  input.file = data;
  input.fileSize = size;
  input.window = static_cast<uint8_t*>(std::malloc(kInputBytes));
  std::memset(input.window, 0, kInputBytes);
  input.readPosition = input.window;
  input.Refill();

  FrameHeader header;
  std::memset(&header, 0, sizeof header);
  const int32_t minimumFrameBytes = header.ParseHeader(input.window);
  if (minimumFrameBytes != 0 && decoder->Setup(header, minimumFrameBytes) == 1) {
    decoder->dsp = &DspKernelsFor(path);
    OutputFormat format;
    decoder->GetOutputFormat(format);
    Check(format.channels == 1 || format.channels == 2);
    Check(format.bitsPerSample == 16);
    Check(format.sampleRate >= 8000 && format.sampleRate <= 48000);
    const int32_t frameOutputBytes = format.frameSamples * 2;
    Check(frameOutputBytes == decoder->frameOutputBytes);
    // The player goes on while this many bytes are left; a negative length
    // (the reserved sampling rate) never reaches here, Setup refuses it.
    Check(minimumFrameBytes > 0);

    DecodeAll(*decoder, input, minimumFrameBytes, frameOutputBytes);
    input.Rewind();
    DecodeAll(*decoder, input, minimumFrameBytes, frameOutputBytes);

    // A new stream on the same object: its first frames.
    input.Rewind();
    input.Refill();
    Check(decoder->Setup(header, minimumFrameBytes) == 1);
    decoder->dsp = &DspKernelsFor(path);
    CheckState(*decoder);
    DecodeAll(*decoder, input, minimumFrameBytes, frameOutputBytes, 4);
  }
  std::free(input.window);
}

}  // namespace
}  // namespace ksound

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (int i = 0; i < ksound::kDspPathCount; ++i) {
    const auto path = static_cast<ksound::DspPath>(i);
    if (ksound::DspPathSupported(path)) ksound::RunWithKernels(data, size, path);
  }
  return 0;
}
