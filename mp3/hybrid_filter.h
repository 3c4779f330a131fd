// The hybrid filter bank of Layer III: per sub-band IMDCT with the window of
// its block type, overlap-add with the previous granule (whose overlap is kept
// in that granule's spectrum slot), and the frequency inversion.
#pragma once

#include <cstdint>

#include "mp3/decoder_tables.h"
#include "mp3/dsp_kernels.h"
#include "mp3/spectrum_cell.h"

namespace ksound {

// In-place fast 36-point IMDCT of one sub-band's 18 values: leaves the
// independent half u[0..17] (u[9 + j] = x[j], u[j] = -x[26 - j]).
void LongImdct(float* block, const DecoderTables& tables);
// In-place fast 12-point IMDCTs of the three interleaved windows of one
// sub-band: window w leaves -y[8], -y[7], -y[6], y[0], y[1], y[2] at 6w..6w+5.
void ShortImdct(float* block, const DecoderTables& tables);

// Transforms one channel's granule into hybridOutput (18 time slots x 32
// sub-bands, element [t][sb] at 32 t + sb). current is this granule's slot
// (spectrum in, overlap out), previous the other slot (the last overlap).
// blockType 0..3; longEnd, lineCount and previousLineCount are line counts.
// Sub-bands from usedSubbands up are not touched. Returns 18 x the sub-bands
// written from content or overlap. mixedBlockFlag matters only for block
// types 1 and 3 (a mixed block of type 2 is described by longEnd): with it,
// sub-bands 0 and 1 take the normal window, as in the standard's reference
// decoder.
int32_t HybridTransform(const DecoderTables& tables, SpectrumCell* current,
                        const SpectrumCell* previous, int32_t blockType, int32_t longEnd,
                        int32_t lineCount, int32_t previousLineCount, int32_t usedSubbands,
                        float* hybridOutput, int32_t mixedBlockFlag = 0);

// HybridTransform for a caller that has already transformed the long
// sub-bands below firstSubband itself (not for start or stop blocks with
// the mixed flag, whose first two sub-bands take another window). The
// silent sub-bands, from the returned lines' end up to usedSubbands, are
// left for the caller to clear (ClearSilentSubbands).
int32_t HybridTransformFrom(int32_t firstSubband, const DecoderTables& tables,
                            SpectrumCell* current, const SpectrumCell* previous, int32_t blockType,
                            int32_t longEnd, int32_t lineCount, int32_t previousLineCount,
                            int32_t usedSubbands, float* hybridOutput, int32_t mixedBlockFlag);
// Zeros into sub-bands from .. to - 1 of every time slot of hybridOutput.
void ClearSilentSubbands(float* hybridOutput, int32_t from, int32_t to);
// Long sub-bands first .. end - 1 as HybridTransform transforms them, with
// the window of blockType (not for start or stop blocks with the mixed flag).
void TransformLongSubbands(const DecoderTables& tables, int32_t blockType, SpectrumCell* current,
                           const SpectrumCell* previous, float* hybridOutput, int32_t first,
                           int32_t end);
// The sub-bands that cover lines, at most limit; usedSubbands within 0..32.
int32_t SubbandsOf(int32_t lines, int32_t limit);
int32_t HybridSubbandLimit(int32_t usedSubbands);
// The stored window of a block type's long sub-bands.
const float* LongWindow(const DecoderTables& tables, int32_t blockType);

#if KSOUND_X86_KERNELS
// HybridTransform and InvertOddSubbands with AVX2, eight long sub-bands at a
// time (hybrid_filter_avx2.cpp); only for processors that have it.
int32_t HybridTransformAvx2(const DecoderTables& tables, SpectrumCell* current,
                            const SpectrumCell* previous, int32_t blockType, int32_t longEnd,
                            int32_t lineCount, int32_t previousLineCount, int32_t usedSubbands,
                            float* hybridOutput, int32_t mixedBlockFlag);
// Antialias with AVX2 and FMA.
void AntialiasAvx2(SpectrumCell* cells, int32_t n, const DecoderTables& tables);
#endif

// Negates the odd time slots of the odd sub-bands below (lines + 17) / 18.
void InvertOddSubbands(float* hybridOutput, int32_t lines);
// The same from sub-band firstSubband on.
void InvertOddSubbandsFrom(int32_t firstSubband, float* hybridOutput, int32_t lines);

// Alias reduction across the first n sub-band boundaries of one channel.
void Antialias(SpectrumCell* cells, int32_t n, const DecoderTables& tables);

}  // namespace ksound
