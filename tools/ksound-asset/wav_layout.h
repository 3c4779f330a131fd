// The chunks of a RIFF WAVE file as they stand, whatever their order or
// number: what ksound-asset fix rewrites from. (Whether the library loads
// a file is never decided here: the library itself is asked.)
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ksound_asset {

struct WavLayout {
  uint16_t formatTag = 0;
  uint16_t channels = 0;
  uint32_t sampleRate = 0;
  uint16_t blockAlign = 0;
  uint16_t bitsPerSample = 0;
  // WAVE_FORMAT_EXTENSIBLE: the subformat's tag (1 PCM, 3 float, ...).
  uint16_t subFormatTag = 0;
  uint16_t validBits = 0;
  std::vector<uint8_t> format;  // the format chunk's body
  bool hasFact = false;
  uint32_t factSamples = 0;
  uint64_t dataOffset = 0;
  uint32_t dataBytes = 0;                // as many as the file holds, whatever the size field says
  uint32_t dataSizeField = 0;            // what the data chunk's size field says
  std::vector<std::string> otherChunks;  // tags of the chunks a fix drops
};

// False (with a reason) when path is not a RIFF WAVE file with a format and
// a data chunk.
bool ReadWavLayout(const std::string& path, WavLayout& layout, std::string& reason);

// "16-bit PCM, 2 channels, 22050 Hz, 0.50 s".
std::string Describe(const WavLayout& layout);

// PCM whose data chunk claims more bytes than the file holds: the library
// makes its sound buffer as long as the claim, and plays the rest as silence.
bool IsCutShortPcm(const WavLayout& layout);
// Stereo IMA ADPCM whose data chunk claims more decoded PCM (the game's
// layout counts that, not the compressed bytes) than the whole blocks the
// file holds decode to: the library reads only whole blocks.
bool IsCutShortImaAdpcm(const WavLayout& layout);
// The blocks the library reads for the decoded PCM the data chunk claims
// (ksound::ImaAdpcmBlocksFitting).
uint32_t ImaAdpcmBlocksClaimed(const WavLayout& layout);
// The seconds of PCM in bytes of this layout's data.
double PcmSeconds(const WavLayout& layout, uint32_t bytes);

// Decoded frames of the whole blocks of stereo IMA ADPCM data, as the
// library's decoder gives them.
uint32_t ImaAdpcmFrames(uint32_t dataBytes, uint16_t blockAlign);

}  // namespace ksound_asset
