// Alias reduction between the long-block sub-bands of one channel.
#include <algorithm>

#include "mp3/hybrid_filter.h"
#include "mp3/kl3_audio_decoder.h"

void KL3AudioDecoder::AntialiasChannel(int slot, int ch) {
  if (requantInfo[slot][ch].longBandCount == 0) return;
  int32_t& lines = nonzeroLines[slot][ch];
  // A mixed block has long sub-bands only below the first boundary.
  const int32_t boundaries =
      granuleInfo[slot][ch].mixed_block_flag ? 1 : std::min(31, (lines + 7) / kLinesPerSubband);
  Antialias(spectrum[ch][slot], boundaries, tables);
  // The butterflies reach 8 lines past the last boundary.
  lines = std::max(lines, kLinesPerSubband * boundaries + 8);
}
