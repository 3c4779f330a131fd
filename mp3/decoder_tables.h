// Tables each decoder fills in for itself at Setup: IMDCT constants and
// windows, requantisation factors, antialias and intensity pairs, and the
// coefficients of the synthesis DCT.
#pragma once

#include <cstdint>

namespace ksound {

struct RequantTables {
  float gainTable[262];             // 2^((k - 156) / 4)
  float scaleFactorGain[2][4][32];  // [scalefac_scale][pre-emphasis][scale factor]
  float pow43Table[64];             // v * |v|^(1/3), v = j - 32
  float subblockGainTable[8];       // 2^(-2j)
  float reorderScratch[576];        // working space of the short-block reorder
};

struct FloatPair {
  float first;
  float second;
};

struct DecoderTables {
  // Six constant sets of the fast IMDCTs (18, 9, 36, 6, 3 and 1 values) and
  // pointers to each set, set by InitDecoderTables.
  float imdctCosineValues[18 + 9 + 36 + 6 + 3 + 1];
  const float* imdctCosines[6];
  float imdctWindows[4][36];  // by block type; see BuildDecoderTables
  RequantTables requant;
  FloatPair antialiasPairs[8];            // (cs, ca)
  FloatPair mpeg1IntensityPairs[2][8];    // [mid/side][position] (kL, kR)
  FloatPair lsfIntensityPairs[2][2][64];  // [intensity_scale][mid/side][2^slen - 1 + position]
};

struct SynthesisState {
  int32_t ringPosition[2];
  float synthesisRing[2][512];
  int32_t synthesisCosinesPending;
  float synthesisCosines[31];
};

// Zeroes the tables and points imdctCosines at their sets (construction).
void InitDecoderTables(DecoderTables& tables);
// Fills every table but reorderScratch (computed once per process, then
// copied).
void BuildDecoderTables(DecoderTables& tables);
// 0.5 / cos(d pi / 4a) for a = 16, 8, 4, 2, 1 and odd d below 2a.
void BuildSynthesisCosines(SynthesisState& state);

}  // namespace ksound
