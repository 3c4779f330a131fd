/*
 * Turns one granule's frequency lines into sub-band samples: alias butterflies, then an inverse
 * MDCT with windowing and overlap-add per sub-band, then sign inversion. The transform works in
 * place, so each transformed block of current ends up holding the overlap that the next granule
 * needs as previous; the two must therefore be different buffers. Output is interleaved, one row
 * of kSubbands values per time step, which is why a sub-band is written with a stride. Antialias
 * has to run before the transform, because afterwards the lines are gone, and the inversion runs
 * on the finished output.
 */
#include "mp3/hybrid_filter.h"

#include "mp3/imdct.h"

namespace ksound {

namespace {

// The block is read as 18 consecutive floats, which relies on a SpectrumCell being exactly as
// large as a float.
void LongSubband(const DecoderTables& tables, const float* window, float* block,
                 const float* previous, float* output) {
  LongImdct(block, tables);
  float u[18];
  // The copy is needed because the overlap is written into block while values of the transform are
  // still being read.
  for (int i = 0; i < 18; ++i) u[i] = block[i];
  // Symmetry lets 18 values serve 36 window positions. The upper half of u, read forwards then
  // backwards, gives the output (t = 8 and t = 9 both use u[17]); the lower half, backwards then
  // forwards, gives the overlap.
  for (int t = 0; t < 9; ++t) output[kSubbands * t] = window[t] * u[9 + t] + previous[t];
  for (int t = 9; t < 18; ++t) output[kSubbands * t] = window[t] * u[26 - t] + previous[t];
  for (int t = 0; t < 9; ++t) block[t] = window[18 + t] * u[8 - t];
  for (int t = 9; t < 18; ++t) block[t] = window[18 + t] * u[t - 9];
}

void ShortSubband(const DecoderTables& tables, float* block, const float* previous, float* output) {
  ShortImdctOf(block, tables);
  float time[18], overlap[18];
  // Results go to temporaries, since block is still the input here and the output needs a stride.
  ShortWindowsOf(block, tables.imdctWindows[2], previous, time, overlap);
  for (int t = 0; t < 18; ++t) output[kSubbands * t] = time[t];
  for (int t = 0; t < 18; ++t) block[t] = overlap[t];
}

}  // namespace

int32_t SubbandsOf(int32_t lines, int32_t limit) {
  if (lines <= 0) return 0;
  // Rounds up, so a partly filled sub-band is transformed whole: 37 lines give 3 sub-bands.
  const int32_t subbands = lines / kLinesPerSubband + (lines % kLinesPerSubband != 0);
  return subbands < limit ? subbands : limit;
}

const float* LongWindow(const DecoderTables& tables, int32_t blockType) {
  // The long part of a mixed block (type 2) takes the normal window.
  const int type = (blockType == 1 || blockType == 3) ? blockType : 0;
  return tables.imdctWindows[type];
}

void LongImdct(float* block, const DecoderTables& tables) { LongImdctOf(block, tables); }

void TransformLongSubbands(const DecoderTables& tables, int32_t blockType, SpectrumCell* current,
                           const SpectrumCell* previous, float* hybridOutput, int32_t first,
                           int32_t end) {
  const float* window = LongWindow(tables, blockType);
  for (int32_t sb = first; sb < end; ++sb) {
    LongSubband(tables, window, &current[kLinesPerSubband * sb].value,
                &previous[kLinesPerSubband * sb].value, hybridOutput + sb);
  }
}

void ShortImdct(float* block, const DecoderTables& tables) { ShortImdctOf(block, tables); }

int32_t HybridTransform(const DecoderTables& tables, SpectrumCell* current,
                        const SpectrumCell* previous, int32_t blockType, int32_t longEnd,
                        int32_t lineCount, int32_t previousLineCount, int32_t usedSubbands,
                        float* hybridOutput, int32_t mixedBlockFlag) {
  const int32_t lines =
      HybridTransformFrom(0, tables, current, previous, blockType, longEnd, lineCount,
                          previousLineCount, usedSubbands, hybridOutput, mixedBlockFlag);
  // Rows are reused storage, so sub-bands with neither content nor overlap must be zeroed up to
  // the limit.
  ClearSilentSubbands(hybridOutput, lines / kLinesPerSubband, HybridSubbandLimit(usedSubbands));
  return lines;
}

void ClearSilentSubbands(float* hybridOutput, int32_t from, int32_t to) {
  for (int t = 0; t < kLinesPerSubband; ++t) {
    float* row = hybridOutput + kSubbands * t;
    for (int32_t silent = from; silent < to; ++silent) row[silent] = 0.0f;
  }
}

int32_t HybridSubbandLimit(int32_t usedSubbands) {
  return usedSubbands < 0 ? 0 : (usedSubbands > kSubbands ? kSubbands : usedSubbands);
}

// Sub-bands below firstSubband are left to the caller, yet the returned line count still starts
// from sub-band 0. Nothing above the returned lines is written.
int32_t HybridTransformFrom(int32_t firstSubband, const DecoderTables& tables,
                            SpectrumCell* current, const SpectrumCell* previous, int32_t blockType,
                            int32_t longEnd, int32_t lineCount, int32_t previousLineCount,
                            int32_t usedSubbands, float* hybridOutput, int32_t mixedBlockFlag) {
  const int32_t limit = HybridSubbandLimit(usedSubbands);
  // With longEnd 36, lineCount 100, previousLineCount 200 and a limit of 32, the ends are 2, 6 and
  // 12: sub-bands 0 and 1 are long, 2 to 5 short, 6 to 11 only overlap, and 216 is returned.
  const int32_t longSubbands = SubbandsOf(longEnd, limit);
  int32_t contentSubbands = SubbandsOf(lineCount, limit);
  if (contentSubbands < longSubbands) contentSubbands = longSubbands;
  int32_t overlapSubbands = SubbandsOf(previousLineCount, limit);
  if (overlapSubbands < contentSubbands) overlapSubbands = contentSubbands;

  const float* window = LongWindow(tables, blockType);
  int32_t sb = firstSubband;
  // A start or stop block with the mixed flag set takes the normal window
  // in its first two sub-bands, as the standard's reference decoder does.
  if (mixedBlockFlag != 0 && blockType != 2) {
    const float* normal = tables.imdctWindows[0];
    for (; sb < longSubbands && sb < 2; ++sb) {
      LongSubband(tables, normal, &current[kLinesPerSubband * sb].value,
                  &previous[kLinesPerSubband * sb].value, hybridOutput + sb);
    }
  }
  for (; sb < longSubbands; ++sb) {
    LongSubband(tables, window, &current[kLinesPerSubband * sb].value,
                &previous[kLinesPerSubband * sb].value, hybridOutput + sb);
  }
  for (; sb < contentSubbands; ++sb) {
    ShortSubband(tables, &current[kLinesPerSubband * sb].value,
                 &previous[kLinesPerSubband * sb].value, hybridOutput + sb);
  }
  // Without new lines the transform would yield zeros, so the old overlap alone is the output. The
  // cells of current are not touched here.
  for (; sb < overlapSubbands; ++sb) {
    const float* overlap = &previous[kLinesPerSubband * sb].value;
    for (int t = 0; t < kLinesPerSubband; ++t) hybridOutput[kSubbands * t + sb] = overlap[t];
  }
  return kLinesPerSubband * overlapSubbands;
}

void InvertOddSubbands(float* hybridOutput, int32_t lines) {
  InvertOddSubbandsFrom(0, hybridOutput, lines);
}

void InvertOddSubbandsFrom(int32_t firstSubband, float* hybridOutput, int32_t lines) {
  const int32_t subbands = SubbandsOf(lines, kSubbands);
  // Negating odd time steps of odd sub-bands undoes the frequency inversion of the polyphase
  // filter bank.
  for (int t = 1; t < kLinesPerSubband; t += 2) {
    float* row = hybridOutput + kSubbands * t;
    // The | 1 moves an even start to the next odd sub-band: 4 becomes 5, 5 stays.
    for (int32_t sb = firstSubband | 1; sb < subbands; sb += 2) row[sb] = -row[sb];
  }
}

// n counts sub-band boundaries, not lines; 32 sub-bands have 31.
void Antialias(SpectrumCell* cells, int32_t n, const DecoderTables& tables) {
  const int32_t boundaries = n < 0 ? 0 : (n > kSubbands - 1 ? kSubbands - 1 : n);
  for (int32_t j = 1; j <= boundaries; ++j) {
    SpectrumCell* below = cells + kLinesPerSubband * j - 1;
    SpectrumCell* above = cells + kLinesPerSubband * j;
    for (int i = 0; i < 8; ++i) {
      const float a = below[-i].value;
      const float b = above[i].value;
      const FloatPair& pair = tables.antialiasPairs[i];
      below[-i].value = a * pair.first - b * pair.second;
      above[i].value = b * pair.first + a * pair.second;
    }
  }
}

}  // namespace ksound
