#include "mp3/hybrid_filter.h"

#include "mp3/long_imdct.h"

// Both IMDCTs reduce to a DCT-IV: the 36-point long transform is the DCT-IV of
// its 18 inputs, the 12-point short one the DCT-IV of its 6. A DCT-IV of size
// N is computed as
//   y[m] = 2 cos((2m + 1) pi / 4N) * sum_k a[k] cos(k (2m + 1) pi / 2N)
// where a[N - 1] = X[N - 1], a[k] = X[k] - a[k + 1], and a[0] is halved: a
// DCT-III of the alternating suffix sums. Splitting that DCT-III into its even
// and odd inputs gives a DCT-III and a DCT-IV of half the size, and the same
// step once more reaches 9 (long) or 3 (short) points, done directly.

namespace {

// The 6-point DCT-IV of one short window, read with a stride, doubled inside
// and halved again by the final twiddles (which carry no factor 2).
inline void SixPointDctIv(const float* input, int stride, float* out, const float* twiddles,
                          const float* threeTwiddles, float rootThree) {
  const float x0 = input[0], x1 = input[stride], x2 = input[2 * stride];
  const float x3 = input[3 * stride], x4 = input[4 * stride], x5 = input[5 * stride];
  const float a5 = x5;
  const float a4 = x4 - a5;
  const float a3 = x3 - a4;
  const float a2 = x2 - a3;
  const float a1 = x1 - a2;
  const float a0 = x0 - a1;

  const float evenSpread = rootThree * a2;
  const float even0 = a0 + evenSpread + a4;
  const float even1 = a0 - 2.0f * a4;
  const float even2 = a0 - evenSpread + a4;

  const float b2 = a5;
  const float b1 = a3 - b2;
  const float b0 = a1 - b1;
  const float oddSpread = rootThree * b1;
  const float odd0 = (b0 + oddSpread + b2) * threeTwiddles[0];
  const float odd1 = (b0 - 2.0f * b2) * threeTwiddles[1];
  const float odd2 = (b0 - oddSpread + b2) * threeTwiddles[2];

  out[0] = (even0 + odd0) * twiddles[0];
  out[1] = (even1 + odd1) * twiddles[1];
  out[2] = (even2 + odd2) * twiddles[2];
  out[3] = (even2 - odd2) * twiddles[3];
  out[4] = (even1 - odd1) * twiddles[4];
  out[5] = (even0 - odd0) * twiddles[5];
}

void LongSubband(const DecoderTables& tables, const float* window, float* block,
                 const float* previous, float* output) {
  LongImdct(block, tables);
  float u[18];
  for (int i = 0; i < 18; ++i) u[i] = block[i];
  for (int t = 0; t < 9; ++t) output[kSubbands * t] = window[t] * u[9 + t] + previous[t];
  for (int t = 9; t < 18; ++t) output[kSubbands * t] = window[t] * u[26 - t] + previous[t];
  for (int t = 0; t < 9; ++t) block[t] = window[18 + t] * u[8 - t];
  for (int t = 9; t < 18; ++t) block[t] = window[18 + t] * u[t - 9];
}

// One short window's 12 windowed outputs from its six stored values c.
inline void WindowShort(const float* window, const float* c, float* out) {
  for (int i = 0; i < 3; ++i) out[i] = window[i] * c[3 + i];
  for (int i = 3; i < 9; ++i) out[i] = window[i] * c[8 - i];
  for (int i = 9; i < 12; ++i) out[i] = window[i] * c[i - 9];
}

void ShortSubband(const DecoderTables& tables, float* block, const float* previous,
                  float* output) {
  ShortImdct(block, tables);
  const float* window = tables.imdctWindows[2];
  float first[12], second[12], third[12];
  WindowShort(window, block, first);
  WindowShort(window, block + 6, second);
  WindowShort(window, block + 12, third);
  // The three windows overlap at offsets 6, 12 and 18 of the 36 outputs.
  for (int t = 0; t < 6; ++t) output[kSubbands * t] = previous[t];
  for (int t = 6; t < 12; ++t) output[kSubbands * t] = first[t - 6] + previous[t];
  for (int t = 12; t < 18; ++t) {
    output[kSubbands * t] = (first[t - 6] + second[t - 12]) + previous[t];
  }
  for (int t = 0; t < 6; ++t) block[t] = second[6 + t] + third[t];
  for (int t = 6; t < 12; ++t) block[t] = third[t];
  for (int t = 12; t < 18; ++t) block[t] = 0.0f;
}

}  // namespace

int32_t SubbandsOf(int32_t lines, int32_t limit) {
  if (lines <= 0) return 0;
  const int32_t subbands = lines / kLinesPerSubband + (lines % kLinesPerSubband != 0);
  return subbands < limit ? subbands : limit;
}

const float* LongWindow(const DecoderTables& tables, int32_t blockType) {
  // The long part of a mixed block (type 2) takes the normal window.
  const int type = (blockType == 1 || blockType == 3) ? blockType : 0;
  return tables.imdctWindows[type];
}

void LongImdct(float* block, const DecoderTables& tables) { LongImdctOf(block, tables); }

void ShortImdct(float* block, const DecoderTables& tables) {
  const float* twiddles = tables.imdctCosines[kShortTwiddles];
  const float* threeTwiddles = tables.imdctCosines[kThreeTwiddles];
  const float rootThree = tables.imdctCosines[kRootThree][0];
  float out[18];
  for (int w = 0; w < 3; ++w) {
    SixPointDctIv(block + w, 3, out + 6 * w, twiddles, threeTwiddles, rootThree);
  }
  for (int i = 0; i < 18; ++i) block[i] = out[i];
}

int32_t HybridTransform(const DecoderTables& tables, SpectrumCell* current,
                        const SpectrumCell* previous, int32_t blockType, int32_t longEnd,
                        int32_t lineCount, int32_t previousLineCount, int32_t usedSubbands,
                        float* hybridOutput, int32_t mixedBlockFlag) {
  return HybridTransformFrom(0, tables, current, previous, blockType, longEnd, lineCount,
                             previousLineCount, usedSubbands, hybridOutput, mixedBlockFlag);
}

int32_t HybridSubbandLimit(int32_t usedSubbands) {
  return usedSubbands < 0 ? 0 : (usedSubbands > kSubbands ? kSubbands : usedSubbands);
}

int32_t HybridTransformFrom(int32_t firstSubband, const DecoderTables& tables,
                            SpectrumCell* current, const SpectrumCell* previous,
                            int32_t blockType, int32_t longEnd, int32_t lineCount,
                            int32_t previousLineCount, int32_t usedSubbands,
                            float* hybridOutput, int32_t mixedBlockFlag) {
  const int32_t limit = HybridSubbandLimit(usedSubbands);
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
  for (; sb < overlapSubbands; ++sb) {
    const float* overlap = &previous[kLinesPerSubband * sb].value;
    for (int t = 0; t < kLinesPerSubband; ++t) hybridOutput[kSubbands * t + sb] = overlap[t];
  }
  for (int t = 0; t < kLinesPerSubband; ++t) {
    float* row = hybridOutput + kSubbands * t;
    for (int32_t silent = sb; silent < limit; ++silent) row[silent] = 0.0f;
  }
  return kLinesPerSubband * overlapSubbands;
}

void InvertOddSubbands(float* hybridOutput, int32_t lines) { InvertOddSubbandsFrom(0, hybridOutput, lines); }

void InvertOddSubbandsFrom(int32_t firstSubband, float* hybridOutput, int32_t lines) {
  const int32_t subbands = SubbandsOf(lines, kSubbands);
  for (int t = 1; t < kLinesPerSubband; t += 2) {
    float* row = hybridOutput + kSubbands * t;
    for (int32_t sb = firstSubband | 1; sb < subbands; sb += 2) row[sb] = -row[sb];
  }
}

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
