// The back end of a granule: per output channel the hybrid filter bank, then
// the polyphase synthesis to 16-bit PCM.
#include <algorithm>

#include "mp3/hybrid_filter.h"
#include "mp3/kl3_audio_decoder.h"
#include "mp3/synthesis.h"

namespace ksound {

void KL3AudioDecoder::TransformChannel(int16_t* destination, int slot, int ch, int outputChannel) {
  const GranuleInfo& info = granuleInfo[slot][ch];
  const int32_t blockType = info.block_type;
  int32_t longEnd = nonzeroLines[slot][ch];
  if (blockType == 2) longEnd = info.mixed_block_flag ? bandEnds[mixedLongBands - 1] : 0;
  longEnd = std::min(longEnd, bigValueLineLimit);
  const int32_t lines = std::min(nonzeroLines[slot][ch], bigValueLineLimit);

  // The filter bank and the frequency inversion.
  const int32_t written = dsp->hybridTransform(
      tables, spectrum[ch][slot], spectrum[ch][slot ^ 1], blockType, longEnd, lines,
      nonzeroLines[slot ^ 1][ch], usedSubbands, hybridOutput, info.mixed_block_flag);
  // From here on the slot holds this granule's overlap, and its count tells
  // the next granule how far that reaches.
  nonzeroLines[slot][ch] = written;
  (this->*OutputStage)(hybridOutput, destination, outputChannel);
}

void KL3AudioDecoder::FirstChannelStage(int16_t* destination, int slot) {
  TransformChannel(destination, slot, 0, 0);
}

void KL3AudioDecoder::EveryChannelStage(int16_t* destination, int slot) {
  for (int ch = 0; ch < channelCount; ++ch) TransformChannel(destination, slot, ch, ch);
}

void KL3AudioDecoder::OneChannelOutputStage(const float* hybrid, int16_t* destination, int) {
  dsp->synthesizeMono(synthesis, hybrid, destination);
}

void KL3AudioDecoder::TwoChannelOutputStage(const float* hybrid, int16_t* destination,
                                            int channel) {
  dsp->synthesizeStereo(synthesis, hybrid, destination, channel);
}

}  // namespace ksound
