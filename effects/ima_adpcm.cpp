#include "effects/ima_adpcm.h"

namespace ksound {

namespace {

// The IMA ADPCM step sizes.
constexpr int32_t kStepTable[89] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,   21,    23,
    25,    28,    31,    34,    37,    41,    45,    50,    55,    60,    66,   73,    80,
    88,    97,    107,   118,   130,   143,   157,   173,   190,   209,   230,  253,   279,
    307,   337,   371,   408,   449,   494,   544,   598,   658,   724,   796,  876,   963,
    1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,  2272,  2499,  2749, 3024,  3327,
    3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,  9493, 10442, 11487,
    12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};

constexpr int kMaxStepIndex = 88;

// The next step index for every index and nibble magnitude, so that decoding
// looks it up instead of adding and limiting per sample.
struct IndexTable {
  uint8_t next[kMaxStepIndex + 1][8];
};

IndexTable BuildIndexTable() {
  static constexpr int kAdjust[8] = {-1, -1, -1, -1, 2, 4, 6, 8};
  IndexTable table;
  for (int index = 0; index <= kMaxStepIndex; ++index) {
    for (int magnitude = 0; magnitude < 8; ++magnitude) {
      int next = index + kAdjust[magnitude];
      if (next < 0) next = 0;
      if (next > kMaxStepIndex) next = kMaxStepIndex;
      table.next[index][magnitude] = static_cast<uint8_t>(next);
    }
  }
  return table;
}

// Built on the first decode; the function-local static makes the first build
// safe when two threads load effects at once.
const IndexTable& TheIndexTable() {
  static const IndexTable table = BuildIndexTable();
  return table;
}

constexpr uint32_t kHeaderBytes = 8;
constexpr uint32_t kGroupBytes = 4;  // 8 samples of one channel

// State of one channel while its block decodes.
struct Channel {
  int32_t predictor;
  int32_t index;
};

inline Channel ReadChannelHeader(const uint8_t* header) {
  Channel channel;
  channel.predictor = static_cast<int16_t>(static_cast<uint16_t>(header[0] | (header[1] << 8)));
  channel.index = header[2] > kMaxStepIndex ? 0 : header[2];
  return channel;
}

inline void WriteSample(uint8_t* at, int32_t sample) {
  const uint16_t bits = static_cast<uint16_t>(sample);
  at[0] = static_cast<uint8_t>(bits);
  at[1] = static_cast<uint8_t>(bits >> 8);
}

inline int32_t DecodeNibble(Channel& channel, uint32_t nibble, const IndexTable& indexTable) {
  const int32_t step = kStepTable[channel.index];
  channel.index = indexTable.next[channel.index][nibble & 7];
  int32_t diff = step >> 3;
  if (nibble & 4) diff += step;
  if (nibble & 2) diff += step >> 1;
  if (nibble & 1) diff += step >> 2;
  if (nibble & 8) {
    channel.predictor -= diff;
    if (channel.predictor < -32768) channel.predictor = -32768;
  } else {
    channel.predictor += diff;
    if (channel.predictor > 32767) channel.predictor = 32767;
  }
  return channel.predictor;
}

// Decodes one channel of a block. groups: the 4-byte groups of this channel;
// data: its first group; out: its sample in the second frame of the block.
// Frames are 4 bytes apart, one group covers 8 of them.
void DecodeChannel(Channel channel, const uint8_t* data, uint32_t groups, uint8_t* out,
                   const IndexTable& indexTable) {
  for (uint32_t group = 0; group < groups; ++group) {
    for (uint32_t byte = 0; byte < kGroupBytes; ++byte) {
      const uint32_t pair = data[byte];
      WriteSample(out, DecodeNibble(channel, pair & 0x0F, indexTable));
      WriteSample(out + 4, DecodeNibble(channel, pair >> 4, indexTable));
      out += 8;
    }
    data += 2 * kGroupBytes;
  }
}

}  // namespace

bool IsDecodableImaAdpcmBlockAlign(uint32_t blockAlign) {
  return blockAlign >= kHeaderBytes && (blockAlign - kHeaderBytes) % (2 * kGroupBytes) == 0;
}

uint32_t ImaAdpcmBlockFrames(uint32_t blockAlign) { return blockAlign > 7 ? blockAlign - 7 : 0; }

uint32_t ImaAdpcmBlocksFitting(uint32_t pcmBytes, uint32_t blockAlign) {
  const uint32_t blockPcmBytes = 4 * ImaAdpcmBlockFrames(blockAlign);
  return blockPcmBytes > 0 ? pcmBytes / blockPcmBytes : 0;
}

size_t DecodeImaAdpcm(const void* source, size_t sourceBytes, void* destination,
                      uint32_t blockAlign) {
  const IndexTable& indexTable = TheIndexTable();
  if (!IsDecodableImaAdpcmBlockAlign(blockAlign)) return 0;

  const size_t blocks = sourceBytes / blockAlign;
  const uint32_t groups = (blockAlign - kHeaderBytes) / (2 * kGroupBytes);
  const size_t frameBytes = static_cast<size_t>(ImaAdpcmBlockFrames(blockAlign)) * 4;

  const uint8_t* in = static_cast<const uint8_t*>(source);
  uint8_t* out = static_cast<uint8_t*>(destination);
  for (size_t block = 0; block < blocks; ++block) {
    const Channel left = ReadChannelHeader(in);
    const Channel right = ReadChannelHeader(in + 4);
    WriteSample(out, left.predictor);
    WriteSample(out + 2, right.predictor);
    DecodeChannel(left, in + kHeaderBytes, groups, out + 4, indexTable);
    DecodeChannel(right, in + kHeaderBytes + kGroupBytes, groups, out + 6, indexTable);
    in += blockAlign;
    out += frameBytes;
  }
  return blocks * frameBytes;
}

}  // namespace ksound
