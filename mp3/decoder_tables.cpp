/*
 * Computes the decoder's constant tables from closed formulas in double precision and rounds each
 * entry to float. ComputedDecoderTables runs the formulas on its first call and keeps the result
 * in a function-local static, whose initialisation the language makes safe between threads.
 * BuildDecoderTables then copies the arrays into a decoder's own DecoderTables. InitDecoderTables
 * has to run before that, because it zeroes the whole struct as well as setting the pointers.
 * BuildSynthesisCosines stands apart: it fills a SynthesisState directly and caches nothing.
 */
#include "mp3/decoder_tables.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

namespace ksound {

namespace {

// The eight alias-reduction coefficients ci of Layer III.
constexpr float kAntialiasCoefficients[8] = {-0.6f,   -0.535f, -0.33f,   -0.185f,
                                             -0.095f, -0.041f, -0.0142f, -0.0037f};

// Where each IMDCT constant set starts within imdctCosineValues.
constexpr int kImdctSetStarts[6] = {0, 18, 27, 63, 69, 72};

double Pi() { return 4.0 * std::atan(1.0); }

// Integer powers by repeated squaring, so that every intensity ratio of a
// given exponent is built from the same chain of products.
double PowerBySquaring(double base, int exponent) {
  double result = 1.0;
  while (exponent > 0) {
    // Exponent 5 (binary 101) multiplies in base and base^4; exponent 0 skips the loop and gives
    // 1.
    if (exponent & 1) result *= base;
    base *= base;
    exponent >>= 1;
  }
  return result;
}

FloatPair MakePair(double first, double second) {
  return FloatPair{static_cast<float>(first), static_cast<float>(second)};
}

void BuildRequantTables(RequantTables& requant) {
  for (int k = 0; k < 262; ++k) {
    // Four steps double the gain: k = 156 gives 1, k = 160 gives 2, k = 152 gives 0.5.
    requant.gainTable[k] = static_cast<float>(std::pow(2.0, (k - 156) * 0.25));
  }
  for (int scale = 0; scale < 2; ++scale) {
    for (int preemphasis = 0; preemphasis < 4; ++preemphasis) {
      for (int factor = 0; factor < 32; ++factor) {
        // One step is a factor 2^-0.5 for scale 0 and 2^-1 for scale 1: scale 1, preemphasis 2,
        // factor 3 gives 2^-5.
        requant.scaleFactorGain[scale][preemphasis][factor] =
            static_cast<float>(std::pow(2.0, -0.5 * (scale + 1) * (preemphasis + factor)));
      }
    }
  }
  for (int j = 0; j < 64; ++j) {
    const double v = j - 32;
    // The root is taken of |v| and the sign comes from the last factor: j = 24 is v = -8, so 2 *
    // -8 = -16.
    requant.pow43Table[j] = static_cast<float>(std::pow(std::fabs(v), 1.0 / 3.0) * v);
  }
  for (int j = 0; j < 8; ++j) {
    requant.subblockGainTable[j] = static_cast<float>(std::pow(2.0, -2.0 * j));
  }
}

void BuildAntialiasPairs(FloatPair (&pairs)[8]) {
  for (int i = 0; i < 8; ++i) {
    const double q = kAntialiasCoefficients[i];
    const double root = std::sqrt(q * q + 1.0);
    // The pair is normalised, first^2 + second^2 = 1, so the butterfly is a rotation that keeps
    // the energy of the two lines.
    pairs[i] = MakePair(1.0 / root, q / root);
  }
}

void BuildMpeg1IntensityPairs(FloatPair (&pairs)[2][8], double pi) {
  const double root2 = std::sqrt(2.0);
  for (int position = 0; position < 7; ++position) {
    const double angle = position * pi / 12.0;
    const double sine = std::sin(angle);
    const double cosine = std::cos(angle);
    // This is tan / (1 + tan), written without the tangent because position 6 lies at pi / 2.
    // Position 3 gives 0.5 to both sides, position 6 gives practically everything to the left.
    const double left = sine / (cosine + sine);
    const double right = cosine / (cosine + sine);
    pairs[0][position] = MakePair(left, right);
    pairs[1][position] = MakePair(left * root2, right * root2);
  }
  // Position 7 marks a band that is not intensity coded.
  pairs[0][7] = FloatPair{1.0f, 0.0f};
  pairs[1][7] = FloatPair{1.0f, 1.0f};
}

void BuildLsfIntensityPairs(FloatPair (&pairs)[2][2][64]) {
  for (int scale = 0; scale < 2; ++scale) {
    const double ratio = std::pow(2.0, -(scale + 1) / 4.0);
    for (int midSide = 0; midSide < 2; ++midSide) {
      const double gain = midSide ? std::sqrt(2.0) : 1.0;
      FloatPair* row = pairs[scale][midSide];
      for (int length = 0; length <= 5; ++length) {
        const int positions = 1 << length;
        // The rows of all lengths lie end to end: length 0 at index 0, length 1 at 1..2, length 2
        // at 3..6, up to length 5 at 31..62.
        FloatPair* entries = row + positions - 1;
        for (int p = 0; p < positions; ++p) {
          // The last position passes the channels through, like position 7 of MPEG-1. It must be
          // tested before p == 0, since with length 0 the single position is both.
          if (p == positions - 1) {
            entries[p] = FloatPair{1.0f, midSide ? 1.0f : 0.0f};
          } else if (p == 0) {
            entries[p] = MakePair(gain, gain);
          } else if (p & 1) {
            // Odd positions attenuate the first channel, even ones the second: p = 3 gives
            // (ratio^2, 1) and p = 4 gives (1, ratio^2), each times gain.
            entries[p] = MakePair(PowerBySquaring(ratio, (p + 1) / 2) * gain, gain);
          } else {
            entries[p] = MakePair(gain, PowerBySquaring(ratio, p / 2) * gain);
          }
        }
      }
    }
  }
}

void BuildImdctCosines(DecoderTables& tables, double pi) {
  float* values = tables.imdctCosineValues;
  float* set = values + kImdctSetStarts[0];
  for (int i = 1, n = 0; i <= 35; i += 2)
    set[n++] = static_cast<float>(2.0 * std::cos(i * pi / 72.0));
  set = values + kImdctSetStarts[1];
  for (int i = 1, n = 0; i <= 17; i += 2)
    set[n++] = static_cast<float>(2.0 * std::cos(i * pi / 36.0));
  set = values + kImdctSetStarts[2];
  for (int i = 0, n = 0; i <= 16; i += 2) {
    // Nine rows of four, one row per i, with j = 1, 3, 5, 7 inside the row.
    for (int j = 1; j <= 7; j += 2) set[n++] = static_cast<float>(std::cos(j * i * pi / 36.0));
  }
  set = values + kImdctSetStarts[3];
  for (int i = 1, n = 0; i <= 11; i += 2) set[n++] = static_cast<float>(std::cos(i * pi / 24.0));
  set = values + kImdctSetStarts[4];
  for (int i = 1, n = 0; i <= 5; i += 2)
    set[n++] = static_cast<float>(2.0 * std::cos(i * pi / 12.0));
  set = values + kImdctSetStarts[5];
  set[0] = static_cast<float>(2.0 * std::cos(pi / 6.0));
}

void BuildImdctWindows(float (&windows)[4][36], double pi) {
  for (int i = 0; i < 36; ++i) {
    const double longSlope = std::sin((i + 0.5) * pi / 36.0);
    windows[0][i] = static_cast<float>(longSlope);

    // Type 1 rises with the long slope, stays at 1 for 18..23, falls with the short slope over
    // 24..29 and ends in zeros; type 3 below is its mirror image.
    double start = 0.0;
    if (i < 18) {
      start = longSlope;
    } else if (i < 24) {
      start = 1.0;
    } else if (i < 30) {
      start = std::sin((i - 18 + 0.5) * pi / 12.0);
    }
    windows[1][i] = static_cast<float>(start);

    // A short window has 12 values; the rest of the row is padding.
    windows[2][i] = i < 12 ? static_cast<float>(std::sin((i + 0.5) * pi / 12.0)) : 0.0f;

    double stop = longSlope;
    if (i < 6) {
      stop = 0.0;
    } else if (i < 12) {
      stop = std::sin((i - 6 + 0.5) * pi / 12.0);
    } else if (i < 18) {
      stop = 1.0;
    }
    windows[3][i] = static_cast<float>(stop);
  }
  // The fast IMDCTs return the independent half of each transform with
  // some signs flipped; the windows take those signs over.
  for (int type : {0, 1, 3}) {
    for (int i = 9; i < 36; ++i) windows[type][i] = -windows[type][i];
  }
  for (int i = 3; i < 12; ++i) windows[2][i] = -windows[2][i];
}

void ComputeDecoderTables(DecoderTables& tables) {
  const double pi = Pi();
  BuildRequantTables(tables.requant);
  BuildAntialiasPairs(tables.antialiasPairs);
  BuildMpeg1IntensityPairs(tables.mpeg1IntensityPairs, pi);
  BuildLsfIntensityPairs(tables.lsfIntensityPairs);
  BuildImdctCosines(tables, pi);
  BuildImdctWindows(tables.imdctWindows, pi);
}

// The tables computed once per process. They are a function of constants
// alone (the same libm calls on the same arguments), so every build would
// give these bits: copying them is the same as computing them again, without
// the hundred thousand instructions it took at every Setup.
const DecoderTables& ComputedDecoderTables() {
  static const DecoderTables computed = [] {
    DecoderTables t{};
    ComputeDecoderTables(t);
    return t;
  }();
  return computed;
}

}  // namespace

void InitDecoderTables(DecoderTables& tables) {
  tables = DecoderTables{};
  for (int set = 0; set < 6; ++set) {
    // The pointers lead into this same object, so a plain struct copy would still point at the
    // source's values.
    tables.imdctCosines[set] = tables.imdctCosineValues + kImdctSetStarts[set];
  }
}

// Copies array by array because the shared tables never had imdctCosines set: assigning the whole
// struct would replace this decoder's pointers with nulls. It would also overwrite reorderScratch.
void BuildDecoderTables(DecoderTables& tables) {
  const DecoderTables& computed = ComputedDecoderTables();
  std::memcpy(tables.imdctCosineValues, computed.imdctCosineValues,
              sizeof tables.imdctCosineValues);
  std::memcpy(tables.imdctWindows, computed.imdctWindows, sizeof tables.imdctWindows);
  RequantTables& requant = tables.requant;
  std::memcpy(requant.gainTable, computed.requant.gainTable, sizeof requant.gainTable);
  std::memcpy(requant.scaleFactorGain, computed.requant.scaleFactorGain,
              sizeof requant.scaleFactorGain);
  std::memcpy(requant.pow43Table, computed.requant.pow43Table, sizeof requant.pow43Table);
  std::memcpy(requant.subblockGainTable, computed.requant.subblockGainTable,
              sizeof requant.subblockGainTable);
  std::memcpy(tables.antialiasPairs, computed.antialiasPairs, sizeof tables.antialiasPairs);
  std::memcpy(tables.mpeg1IntensityPairs, computed.mpeg1IntensityPairs,
              sizeof tables.mpeg1IntensityPairs);
  std::memcpy(tables.lsfIntensityPairs, computed.lsfIntensityPairs,
              sizeof tables.lsfIntensityPairs);
}

void BuildSynthesisCosines(SynthesisState& state) {
  const double pi = Pi();
  int entry = 0;
  for (int half = 16; half >= 1; half /= 2) {
    // The passes write 16, 8, 4, 2 and 1 entries, 31 in all. With d below 2 * half the angle stays
    // under pi / 2, so the cosine is never zero.
    for (int d = 1; d < 2 * half; d += 2) {
      state.synthesisCosines[entry++] = static_cast<float>(0.5 / std::cos(d * pi / (4.0 * half)));
    }
  }
}

}  // namespace ksound
