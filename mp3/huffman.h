// Huffman decoding of a granule's quantised spectrum (big-value pairs and
// count1 quadruples), with the code tables of the MPEG audio Layer III
// standard held as multi-level lookup tables.
#pragma once

#include <cstdint>

#include "mp3/bit_reader.h"
#include "mp3/spectrum_cell.h"

namespace ksound {

// A lookup table: a 4-byte header {peek width w (1..9), 0, 0, 0xFF} followed by
// 2^w 4-byte entries, little-endian. Leaf: {non-zero count, x, y, code bits
// of this level (byte 3, non-zero)}. Link (byte 3 zero): the entry as a
// 32-bit number is the distance in 4-byte units from this table's header to
// the sub-table's header.
typedef uint8_t HuffmanLookupTable;

struct HuffmanTableDesc {
  const HuffmanLookupTable* table;  // null for the tables that decode zeros
  int32_t linbits;
  int32_t kind;  // 0 zeros, 1 one level, 2 several levels, 3 several levels with escape
};

extern const HuffmanTableDesc huffmanTables[32];
// Indexed by the next 6 bits: {code length 1..6, value}; value bits 3..0 are
// the magnitudes of v, w, x, y.
extern const uint8_t count1TableA[64][2];

// Both decoders read ahead of the bits they take: the reader's source must be
// readable this many bytes past its limit.
constexpr int kHuffmanReadableBeyondLimit = 32;

// Decodes lineCount / 2 value pairs into cells (x first). Returns early when
// the reader's readPointer has passed its limit.
void DecodeBigValues(int tableIndex, BitReader& reader, SpectrumCell* cells, int lineCount);

// Decodes count1 quadruples from cells on, within linesAvailable lines and
// bitsLeft bits, with table A (select 0) or B (select 1). Returns the lines up
// to and including the last non-zero pair, 0 when all are zero.
int32_t DecodeCount1(BitReader& reader, SpectrumCell* cells, int linesAvailable, int bitsLeft,
                     int count1TableSelect);

}  // namespace ksound
