// One line of a granule's spectrum. Huffman decoding writes the quantised
// integer; requantisation replaces it in place by its float value, which the
// later stages read. Integer 0 and float 0.0 share the all-zero bit pattern,
// so a cleared cell reads as zero either way.
#pragma once

#include <cstdint>

namespace ksound {

union SpectrumCell {
  int32_t quantised;
  float value;
};
static_assert(sizeof(SpectrumCell) == 4, "spectrum cells are 32 bits");

constexpr int kGranuleLines = 576;
constexpr int kSubbands = 32;
constexpr int kLinesPerSubband = 18;

}  // namespace ksound
