// Read-only tables of MPEG audio Layer III, shared by every decoder object.
#pragma once

#include <cstdint>

namespace ksound {

// kbit/s by [layer I, II, III][versionBit][bitrateIndex]; 0 at free format
// (index 0) and at the forbidden index 15.
extern const int32_t bitrateTable[3][2][16];
// Sampling rate in units of 50 Hz by [versionBit][sampleRateIndex]; -999
// marks the reserved index, so lengths computed from it are negative.
extern const int32_t sampleRateTable50[2][4];
// Sampling rate in Hz by [versionBit][sampleRateIndex]; 1 at the reserved index.
extern const int32_t sampleRateTableHz[2][4];

constexpr int kLongBoundaries = 23;
constexpr int kShortBoundaries = 14;
// Scale-factor band boundaries by [MPEG-2, MPEG-1, MPEG 2.5][sampleRateIndex]:
// 23 long-block boundaries, then 14 short-block boundaries (lines of one window).
extern const int32_t bandBoundaryTable[3][3][kLongBoundaries + kShortBoundaries];

// MPEG-1 (slen1, slen2) by scalefac_compress.
extern const int32_t slenPairTable[16][2];
// MPEG-2/2.5 bands per field-length group by [layout][long, short, mixed][group].
extern const int32_t bandCountTable[6][3][4];
// Pre-emphasis by [preflag][long band].
extern const int32_t pretabTable[2][22];
// The eight alias-reduction coefficients ci of Layer III.
extern const float antialiasCoefficients[8];

}  // namespace ksound
