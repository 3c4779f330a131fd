// Writes WAV files for the effect tests, including the layouts the reader
// must refuse: every header field, the format chunk's length, the chunk
// between "fmt " and "data", the declared data size and a truncation point
// can be chosen.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct WavBuilder {
  // The 18-byte format record, written as its first formatChunkBytes bytes
  // (zero-padded past 18, where formatExtra is written first).
  uint16_t formatTag = 1;
  uint16_t channels = 1;
  uint32_t samplesPerSecond = 22050;
  uint32_t averageBytesPerSecond = 44100;
  uint16_t blockAlign = 2;
  uint16_t bitsPerSample = 16;
  uint16_t extraSize = 0;
  uint32_t formatChunkBytes = 16;
  std::vector<uint8_t> formatExtra;
  // The format chunk's size field; by default formatChunkBytes. A size far
  // beyond the bytes written describes a hostile file without building it.
  bool formatSizeGiven = false;
  uint32_t formatSizeField = 0;

  std::string riffTag = "RIFF";
  std::string waveTag = "WAVE";
  std::string formatTagName = "fmt ";

  // A chunk written between the format chunk and the data chunk when its tag
  // is not empty: tag, 32-bit size field, then content.
  std::string middleTag;
  uint32_t middleSizeField = 0;
  std::vector<uint8_t> middleContent;

  std::string dataTag = "data";
  // The data chunk's size field; by default the length of data.
  bool dataSizeGiven = false;
  uint32_t dataSizeField = 0;
  std::vector<uint8_t> data;

  // Keep only this many bytes of the file (no cut when SIZE_MAX).
  size_t truncateTo = SIZE_MAX;

  WavBuilder& WithFact(uint32_t sampleCount);
  WavBuilder& WithDataSize(uint32_t size);
  WavBuilder& WithFormatSize(uint32_t size);
  std::vector<uint8_t> Build() const;
};

// PCM builders. Samples are interleaved by channel.
WavBuilder Pcm16Wav(uint16_t channels, uint32_t rate, const std::vector<int16_t>& samples);
// 8-bit PCM is unsigned, 128 being silence.
WavBuilder Pcm8Wav(uint16_t channels, uint32_t rate, const std::vector<uint8_t>& samples);

// A stereo IMA ADPCM file as this library reads it: an 18-byte format chunk
// (or formatChunkBytes), the compressed blocks in the data chunk and, as its
// size field, the byte count of the decoded 16-bit stereo PCM.
WavBuilder ImaAdpcmWav(uint32_t rate, uint16_t blockAlign, const std::vector<uint8_t>& blocks);

// Encodes interleaved 16-bit stereo into IMA ADPCM blocks of blockAlign bytes
// (B - 7 frames each; the last block is padded with its final sample). A
// plain encoder for making fixtures, each block starting at step index 0.
std::vector<uint8_t> EncodeImaAdpcmStereo(const std::vector<int16_t>& interleaved,
                                          uint16_t blockAlign);

// count frames of a sine of the given frequency and peak at rate, with the
// same value on each of channels.
std::vector<int16_t> SineWave(uint32_t rate, double frequency, double peak, size_t frames,
                              int channels);

// Little-endian helpers for tests that assemble bytes themselves.
void Append16(std::vector<uint8_t>& out, uint16_t value);
void Append32(std::vector<uint8_t>& out, uint32_t value);
void AppendTag(std::vector<uint8_t>& out, const std::string& tag);
