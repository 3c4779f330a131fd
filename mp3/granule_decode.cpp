// One granule: per channel the scale factors and the Huffman data from the
// reservoir, then requantisation, stereo, alias reduction and the back end.
#include <algorithm>
#include <cstring>

#include "mp3/huffman.h"
#include "mp3/kl3_audio_decoder.h"

namespace ksound {

namespace {

// bitsHeld never exceeds 32, so a reader is at most 4 bytes ahead of the last
// bit it handed out; the limit allows for that.
constexpr int32_t kReadAheadBits = 32;
static_assert(kReservoirGuardBytes >= kReadAheadBits / 8 + kHuffmanReadableBeyondLimit,
              "the Huffman decoders' reads past the limit stay in the reservoir's guard");

}  // namespace

void KL3AudioDecoder::DecodeChannelData(int slot, int ch) {
  GranuleInfo& info = granuleInfo[slot][ch];
  SpectrumCell* cells = spectrum[ch][slot];

  bitReader.Position(reservoir + bitPosition / 8);
  const int32_t skipBits = bitPosition % 8;
  bitReader.ReadBits(skipBits);
  // Side information that does not fit the data may point past it; clamping
  // at the end of the data held keeps every position and limit on this
  // frame's bytes and the zeros after them (AppendMainData).
  bitPosition = std::min(bitPosition + info.part2_3_length, 8 * reservoirFill);
  bitReader.limit = reservoir + (bitPosition + kReadAheadBits + 7) / 8;

  if (versionBit == 1) {
    ReadScaleFactorsMpeg1(slot, ch);
  } else {
    ReadScaleFactorsLsf(slot, ch, ch == 1 && intensityStereo);
  }

  // The limits of long blocks count lines in frequency order, those of
  // short blocks in coded order (band by band, window after window).
  const bool shortBlock = info.block_type == 2;
  const int32_t lineLimit = shortBlock ? shortBigValueLineLimit : bigValueLineLimit;
  // Valid streams keep region0_count + region1_count + 1 within the 22 long
  // bands; 21 (the end of the spectrum) bounds the others.
  const int32_t region2Band = std::min(info.region0_count + info.region1_count + 1, 21);
  const int32_t bigValueLines = std::min(2 * info.big_values, lineLimit);
  const int32_t region1Start = std::min(bandEnds[info.region0_count], bigValueLines);
  const int32_t region2Start = std::min(bandEnds[region2Band], bigValueLines);
  DecodeBigValues(info.table_select[0], bitReader, cells, region1Start);
  DecodeBigValues(info.table_select[1], bitReader, cells + region1Start,
                  region2Start - region1Start);
  DecodeBigValues(info.table_select[2], bitReader, cells + region2Start,
                  bigValueLines - region2Start);

  const int32_t bitsLeft = info.part2_3_length - (bitReader.BitsConsumed() - skipBits);
  const int32_t count1Lines =
      DecodeCount1(bitReader, cells + bigValueLines, lineLimit - bigValueLines, bitsLeft,
                   info.count1table_select);
  bitsRead[slot][ch] = bitReader.BitsConsumed() - skipBits;
  nonzeroLines[slot][ch] = bigValueLines + count1Lines;

  const int32_t cutLine = shortBlock ? shortLineLimit : longLineLimit;
  const int32_t clearFrom = std::min(nonzeroLines[slot][ch], cutLine);
  std::memset(cells + clearFrom, 0,
              sizeof(SpectrumCell) * static_cast<size_t>(kGranuleLines - clearFrom));

  // Huffman data that ran past its granule: this channel is silent here.
  if (bitReader.readPointer > bitReader.limit)
    std::memset(cells, 0, sizeof(SpectrumCell) * kGranuleLines);
}

void KL3AudioDecoder::DecodeGranule(int16_t* destination, int slot) {
  for (int ch = 0; ch < channelCount; ++ch) DecodeChannelData(slot, ch);
  for (int ch = 0; ch < channelCount; ++ch) Requantise(slot, ch);
  ProcessStereo(slot);
  for (int ch = 0; ch < channelCount; ++ch) AntialiasChannel(slot, ch);
  (this->*ChannelStage)(destination, slot);
}

}  // namespace ksound
