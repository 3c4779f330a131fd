/*
 * Walks the chunks of a RIFF WAVE file from byte 12 up to the data chunk, noting the format, the
 * fact sample count and the size of the data. ReadWavLayout fills a WavLayout, and the other
 * functions compute from its values alone, without the file. The data size is kept twice, as
 * claimed and as held, because the cut-short tests compare the two. Chunks after the data chunk
 * are not looked at, so the format chunk must come before it.
 */
#include "wav_layout.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "core/byte_order.h"
#include "effects/ima_adpcm.h"
#include "file_checks.h"
#include "platform/platform.h"
#include "riff_tags.h"

namespace ksound_asset {
namespace {

// A format chunk larger than this is no format chunk.
constexpr uint32_t kLargestFormat = 4096;

}  // namespace

// The division drops a partial last block: 2500 bytes in blocks of 1024 count as 2 blocks.
uint32_t ImaAdpcmFrames(uint32_t dataBytes, uint16_t blockAlign) {
  if (blockAlign == 0) return 0;
  return dataBytes / blockAlign * ksound::ImaAdpcmBlockFrames(blockAlign);
}

bool ReadWavLayout(const std::string& path, WavLayout& layout, std::string& reason) {
  layout = WavLayout();
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
  if (!file) {
    reason = "cannot be read";
    return false;
  }
  const uint64_t size = ksound_tools::FileSize(path);
  uint8_t riff[12];
  if (std::fread(riff, 1, 12, file.get()) != 12 || std::memcmp(riff, "RIFF", 4) != 0 ||
      std::memcmp(riff + 8, "WAVE", 4) != 0) {
    reason = "is not a RIFF WAVE file";
    return false;
  }
  bool haveFormat = false;
  bool haveData = false;
  uint64_t at = 12;
  while (at + 8 <= size && !haveData) {
    uint8_t chunk[8];
    if (std::fseek(file.get(), static_cast<long>(at), SEEK_SET) != 0 ||
        std::fread(chunk, 1, 8, file.get()) != 8)
      break;
    const uint32_t chunkBytes = ksound::LittleEndian32(chunk + 4);
    const uint64_t body = at + 8;
    // Limits the claim to what is left of the file: a data chunk claiming 1000 bytes with 600 left
    // gives dataBytes 600 and dataSizeField 1000. The loop condition keeps body within size, so
    // the subtraction cannot wrap.
    const uint64_t held = std::min<uint64_t>(chunkBytes, size - body);
    if (std::memcmp(chunk, "fmt ", 4) == 0 && !haveFormat) {
      if (chunkBytes < 16 || chunkBytes > kLargestFormat || held < chunkBytes) {
        reason = "has a damaged format chunk";
        return false;
      }
      layout.format.resize(chunkBytes);
      if (std::fread(layout.format.data(), 1, chunkBytes, file.get()) != chunkBytes) break;
      const uint8_t* f = layout.format.data();
      layout.formatTag = ksound::LittleEndian16(f);
      layout.channels = ksound::LittleEndian16(f + 2);
      layout.sampleRate = ksound::LittleEndian32(f + 4);
      layout.blockAlign = ksound::LittleEndian16(f + 12);
      layout.bitsPerSample = ksound::LittleEndian16(f + 14);
      layout.validBits = layout.bitsPerSample;
      // The subformat tag lies at bytes 24 and 25 of the body, past the end of a plain 16-byte
      // format chunk, so the length is checked before it is read.
      if (layout.formatTag == ksound_tools::kExtensibleFormatTag && chunkBytes >= 40) {
        layout.validBits = ksound::LittleEndian16(f + 18);
        layout.subFormatTag = ksound::LittleEndian16(f + 24);
      }
      haveFormat = true;
    } else if (std::memcmp(chunk, "fact", 4) == 0 && chunkBytes >= 4 && held >= 4) {
      uint8_t samples[4];
      if (std::fread(samples, 1, 4, file.get()) == 4) {
        layout.hasFact = true;
        layout.factSamples = ksound::LittleEndian32(samples);
      }
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      layout.dataOffset = body;
      layout.dataBytes = static_cast<uint32_t>(held);
      layout.dataSizeField = chunkBytes;
      haveData = true;
    } else {
      layout.otherChunks.push_back(ksound_tools::ChunkTagText(chunk));
    }
    // Chunks start on even offsets, so an odd body has a pad byte that its size leaves out: a
    // 5-byte chunk at 12 has its body at 20 and the next chunk at 26. The sum is 64-bit, so a huge
    // claim ends the loop instead of wrapping back.
    at = body + chunkBytes + (chunkBytes & 1);
  }
  if (!haveFormat || !haveData) {
    // A read that broke off the walk ends here too, reported as the chunk that was not reached.
    reason = haveFormat ? "has no data chunk" : "has no format chunk";
    return false;
  }
  return true;
}

bool IsCutShortPcm(const WavLayout& layout) {
  return layout.formatTag == WAVE_FORMAT_PCM && layout.dataSizeField > layout.dataBytes;
}

uint32_t ImaAdpcmBlocksClaimed(const WavLayout& layout) {
  return ksound::ImaAdpcmBlocksFitting(layout.dataSizeField, layout.blockAlign);
}

// Compares whole blocks, so bytes of a partial last block do not count: with 2500 bytes held in
// blocks of 1024, a claim of 3 blocks is cut short and a claim of 2 is not.
bool IsCutShortImaAdpcm(const WavLayout& layout) {
  return layout.formatTag == WAVE_FORMAT_IMA_ADPCM && layout.channels == 2 &&
         ksound::ImaAdpcmBlockFrames(layout.blockAlign) > 0 &&
         layout.dataBytes / layout.blockAlign < ImaAdpcmBlocksClaimed(layout);
}

double PcmSeconds(const WavLayout& layout, uint32_t bytes) {
  // Multiplied as double, so a large rate cannot overflow 32 bits. At 22050 Hz and 4 bytes a frame
  // this is 88200, and 44100 bytes last 0.50 s; a zero rate or block size gives 0 seconds.
  const double bytesPerSecond = static_cast<double>(layout.sampleRate) * layout.blockAlign;
  return bytesPerSecond > 0 ? bytes / bytesPerSecond : 0;
}

std::string Describe(const WavLayout& layout) {
  char text[128];
  const char* channels = layout.channels == 1 ? "1 channel" : "2 channels";
  if (layout.formatTag == WAVE_FORMAT_IMA_ADPCM) {
    const double seconds =
        layout.sampleRate == 0
            ? 0
            : static_cast<double>(ImaAdpcmFrames(layout.dataBytes, layout.blockAlign)) /
                  layout.sampleRate;
    std::snprintf(text, sizeof text, "IMA ADPCM, %s, %u Hz, %.2f s", channels, layout.sampleRate,
                  seconds);
  } else {
    std::snprintf(text, sizeof text, "%u-bit PCM, %s, %u Hz, %.2f s", layout.bitsPerSample,
                  channels, layout.sampleRate, PcmSeconds(layout, layout.dataBytes));
  }
  return text;
}

}  // namespace ksound_asset
