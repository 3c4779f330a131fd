// Feeds arbitrary bytes to the WAV reader as a sound-effect file, and to the
// IMA ADPCM decoder as blocks. Whatever the bytes, the reader must refuse or
// deliver PCM within the destination it is given, and the decoder must write
// exactly the whole blocks it reports.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "effects/ima_adpcm.h"
#include "effects/wav_file.h"
#include "ksound/sound.h"
#include "tests/support/byte_file.h"

namespace ksound {
namespace {

// Largest destination handed to Read: the sound buffer of a real load is the
// declared data size, which DirectSound limits to 256 MB; a slice of that
// reaches every path of the reader, several block-buffer pieces included.
constexpr uint32_t kLargestDestination = 128u << 10;

// One file, whatever the path.
class FuzzFileSystem final : public HostFileSystem {
 public:
  HostFile* KSOUND_STDCALL OpenHostFile(const KSoundPathChar*) override {
    return new ByteFile(bytes, live);
  }
  uintptr_t KSOUND_STDCALL ResolveHostFile(const KSoundPathChar*) override { return 1; }

  std::shared_ptr<const std::vector<uint8_t>> bytes;
  const std::shared_ptr<std::atomic<int>> live = std::make_shared<std::atomic<int>>(0);
};

FuzzFileSystem fileSystem;

// The reader finds its file system through the current sound system.
void StartSoundSystem() {
  static ISound* sound = [] {
    setenv("KSOUND_OUTPUT", "manual", 1);
    ISound* created = CreateSound();
    if (created == nullptr || created->Init(reinterpret_cast<HWND>(1), &fileSystem) != 1) {
      std::fprintf(stderr, "no sound system for the reader\n");
      std::abort();
    }
    return created;
  }();
  (void)sound;
}

void Check(bool holds, const char* what) {
  if (!holds) {
    std::fprintf(stderr, "broken: %s\n", what);
    std::abort();
  }
}

// memcmp that accepts the null data of empty vectors.
bool SameBytes(const uint8_t* a, const uint8_t* b, size_t count) {
  return count == 0 || std::memcmp(a, b, count) == 0;
}

void FuzzReader(const uint8_t* data, size_t size) {
  fileSystem.bytes = std::make_shared<const std::vector<uint8_t>>(data, data + size);
  const KSoundPathChar path[] = {u'f', 0};
  WavFile wav;
  if (!wav.Open(path)) {
    Check(wav.dataPosition == 0, "a refused file looks open");
    return;
  }
  Check(wav.dataPosition != 0 && wav.dataPosition <= size, "data position outside the file");
  const WAVEFORMATEX format = wav.GetPcmFormat();
  if (wav.IsImaAdpcm()) {
    Check(format.nChannels == 2 && format.wBitsPerSample == 16 && format.nBlockAlign == 4,
          "IMA ADPCM delivered as something but 16-bit stereo");
  }
  // Exactly the bytes asked for, so that the sanitizer sees any write past
  // them; what the file does not supply must keep the marker.
  const uint32_t bytes = wav.dataSize < kLargestDestination ? wav.dataSize : kLargestDestination;
  std::vector<uint8_t> destination(bytes, 0xA5);
  wav.Read(destination.data(), bytes);
  const size_t samples = size - wav.dataPosition;
  size_t delivered = samples < bytes ? samples : bytes;
  if (wav.IsImaAdpcm()) {
    const uint32_t blockAlign = wav.format.nBlockAlign;
    const size_t frameBytes = (blockAlign - 7u) * 4u;
    size_t blocks = bytes / frameBytes;
    if (samples / blockAlign < blocks) blocks = samples / blockAlign;
    delivered = blocks * frameBytes;
    std::vector<uint8_t> direct(delivered);
    Check(DecodeImaAdpcm(data + wav.dataPosition, blocks * blockAlign, direct.data(), blockAlign) ==
              delivered,
          "decoder and reader disagree on the block count");
    Check(SameBytes(direct.data(), destination.data(), delivered),
          "the reader's PCM is not the decoder's");
  } else {
    Check(SameBytes(data + wav.dataPosition, destination.data(), delivered),
          "PCM samples are not the file's bytes");
  }
  for (size_t at = delivered; at < destination.size(); ++at)
    Check(destination[at] == 0xA5, "written past what the file supplied");
  wav.Close();
  Check(wav.file == nullptr && wav.blockBuffer == nullptr, "Close left something behind");
  Check(*fileSystem.live == 0, "the file was not released");
}

// The first two bytes choose the block align; the rest are blocks.
void FuzzDecoder(const uint8_t* data, size_t size) {
  if (size < 2) return;
  const uint32_t blockAlign = static_cast<uint32_t>(data[0] | data[1] << 8);
  const uint8_t* blocks = data + 2;
  const size_t blockBytes = size - 2;
  if (!IsDecodableImaAdpcmBlockAlign(blockAlign)) {
    uint8_t untouched = 0;
    Check(DecodeImaAdpcm(blocks, blockBytes, &untouched, blockAlign) == 0,
          "an impossible block align decoded");
    return;
  }
  const size_t expected = blockBytes / blockAlign * (blockAlign - 7) * 4;
  // A private copy, so that a read past the blocks lands outside a heap block.
  std::vector<uint8_t> source(blocks, blocks + blockBytes);
  std::vector<uint8_t> destination(expected);
  Check(DecodeImaAdpcm(source.data(), source.size(), destination.data(), blockAlign) == expected,
        "decoded byte count");
  // The first frame of every block is its header.
  for (size_t at = 0, out = 0; at + blockAlign <= source.size();
       at += blockAlign, out += (blockAlign - 7) * 4) {
    Check(std::memcmp(&destination[out], &source[at], 2) == 0 &&
              std::memcmp(&destination[out + 2], &source[at + 4], 2) == 0,
          "a block does not start with its header samples");
  }
}

}  // namespace
}  // namespace ksound

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ksound::StartSoundSystem();
  // The reader gets the bytes from a heap copy of exactly their size.
  std::vector<uint8_t> file(data, data + size);
  ksound::FuzzReader(file.data(), file.size());
  ksound::FuzzDecoder(data, size);
  return 0;
}
