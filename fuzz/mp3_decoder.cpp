// Feeds arbitrary bytes to the music player's MP3 stream (ksound::Mp3Stream,
// the code the player runs: its input window, the frame rules and the tag
// frame, the Layer III decoder) as a file: the stream read to its end in
// parts of changing sizes, then rewound and read again, as a looped stream
// is, then read a little after a second Open. All of it runs once with each
// kernel set that the processor can run.
//
// The file and each part's PCM destination are heap blocks of exactly their
// sizes, so the sanitizers see any read past the file or write past the part.
// Every part must be filled whole unless the stream has ended, the passes
// must give the same PCM, and the decoder must keep its internal positions
// in range.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "mp3/kl3_audio_decoder.h"
#include "music/mp3_stream.h"

namespace ksound {
namespace {

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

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

// Reads the stream to its end (or limit bytes) in parts whose sizes follow
// the file's first bytes; the PCM's checksum.
uint64_t ReadAll(Mp3Stream& stream, const uint8_t* data, size_t size, uint64_t limit) {
  const uint32_t block = stream.BlockAlign();
  uint64_t checksum = 0;
  uint64_t total = 0;
  for (size_t part = 0; total < limit; ++part) {
    const uint32_t wanted = block * (1 + (size > 0 ? data[part % size] : 0) * 37u % 3000u);
    uint8_t* pcm = static_cast<uint8_t*>(std::malloc(wanted));
    const uint32_t got = stream.ReadPcm(pcm, wanted);
    Check(got <= wanted && got % block == 0);
    for (uint32_t i = 0; i < got; ++i) checksum = checksum * 131 + pcm[i];
    std::free(pcm);
    CheckState(*stream.Decoder());
    total += got;
    if (got < wanted) {
      Check(stream.Reader().End().reason != Mp3EndReason::kNone);
      break;
    }
  }
  return checksum;
}

// The whole run with one kernel set, installed after each Setup.
void RunWithKernels(const uint8_t* data, size_t size, DspPath path) {
  // Read through a heap copy of exactly the file's size.
  std::unique_ptr<uint8_t, decltype(&std::free)> file(
      static_cast<uint8_t*>(std::malloc(size > 0 ? size : 1)), &std::free);
  if (size > 0) std::memcpy(file.get(), data, size);
  Mp3MemorySource source(file.get(), size);
  auto stream = std::make_unique<Mp3Stream>();
  if (stream->Open(source) != Mp3Refusal::kNone) return;
  const Mp3Format& format = stream->Reader().Format();
  Check(format.channels == 1 || format.channels == 2);
  Check(format.layer == 3);
  Check(format.sampleRate >= 8000 && format.sampleRate <= 48000);
  stream->Decoder()->dsp = &DspKernelsFor(path);
  const uint64_t first = ReadAll(*stream, data, size, UINT64_MAX);
  // A looped stream's next pass is the same.
  Check(stream->Rewind());
  stream->Decoder()->dsp = &DspKernelsFor(path);
  Check(ReadAll(*stream, data, size, UINT64_MAX) == first);
  // A new stream on the same object: its first frames.
  source.Rewind();
  Check(stream->Open(source) == Mp3Refusal::kNone);
  stream->Decoder()->dsp = &DspKernelsFor(path);
  ReadAll(*stream, data, size, 4 * 4608);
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
