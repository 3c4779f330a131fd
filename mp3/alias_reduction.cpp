// Alias reduction between the long-block sub-bands of one channel.
#include <algorithm>

#include "mp3/hybrid_filter.h"
#include "mp3/kl3_audio_decoder.h"

namespace ksound {

void KL3AudioDecoder::AntialiasChannel(int slot, int ch) {
  if (requantInfo[slot][ch].longBandCount == 0) return;
  int32_t& lines = nonzeroLines[slot][ch];
  // A mixed block has long sub-bands only below the first boundary. The flag
  // counts only with block type 2, as everywhere else in the decoder: a
  // start or stop block (types 1, 3) whose mixed_block_flag is set is an
  // ordinary long block, and the conformance stream l3-si_block has such
  // blocks (the standard's reference decoder antialiases them in full).
  const GranuleInfo& info = granuleInfo[slot][ch];
  const bool mixed = info.block_type == 2 && info.mixed_block_flag != 0;
  const int32_t boundaries = mixed ? 1 : std::min(31, (lines + 7) / kLinesPerSubband);
  dsp->antialias(spectrum[ch][slot], boundaries, tables);
  // The butterflies reach 8 lines past the last boundary.
  lines = std::max(lines, kLinesPerSubband * boundaries + 8);
}

}  // namespace ksound
