// DecodeBigValues and DecodeCount1: the edge cases of the format,
// every code of every table, a literal model of the algorithm on random data,
// and whole conformance streams whose granules must end on their bit budget.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <ostream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "decode_tool.h"
#include "mp3/bit_reader.h"
#include "mp3/gen/huffman_code_tables.h"
#include "mp3/huffman.h"
#include "mp3/spectrum_cell.h"
#include "support/bit_writer.h"

namespace ksound {

namespace {

using huffman_codes::kStandardTables;

// Marks cells a decoder has not touched. It lies far outside what the tables can produce, whose
// largest magnitude is 15 + 8191 = 8206, so a leftover marker cannot be mistaken for a decoded
// value.
constexpr int32_t kUnwritten = 0x5A5A5A5A;

// Every cell starts as the marker, which lets a test prove both that the expected cells were
// written and that those behind them were not.
std::vector<SpectrumCell> Cells(size_t n) {
  std::vector<SpectrumCell> cells(n);
  for (SpectrumCell& c : cells) c.quantised = kUnwritten;
  return cells;
}

// Copies the values into plain integers so that a failed comparison prints them.
std::vector<int32_t> Values(const std::vector<SpectrumCell>& cells) {
  std::vector<int32_t> v;
  for (const SpectrumCell& c : cells) v.push_back(c.quantised);
  return v;
}

// A reader of bytes with its limit at limitOffset (the end by default); the
// bytes are padded with zeros as far past the limit as the decoders may read.
BitReader ReaderOn(std::vector<uint8_t>& bytes, size_t limitOffset = SIZE_MAX) {
  // Taken before the resize below, which would otherwise move a default limit to the end of the
  // padding.
  const size_t limit = limitOffset == SIZE_MAX ? bytes.size() : limitOffset;
  if (bytes.size() < limit + kHuffmanReadableBeyondLimit)
    bytes.resize(limit + kHuffmanReadableBeyondLimit, 0);
  BitReader r{};
  // Has to follow the resize, which may reallocate the vector. The reader keeps raw pointers into
  // it, so the caller must keep the vector alive and its size unchanged while reading.
  r.Position(bytes.data());
  r.limit = bytes.data() + limit;
  return r;
}

// Writes the code of value pair (x, y) of a table, escapes and signs included,
// in the standard's order: code, x escape, x sign, y escape, y sign.
void PutPair(BitWriter& w, int table, int x, int y) {
  const huffman_codes::StandardTable& t = kStandardTables[table];
  const int linbits = t.linbits;
  const int ax = x < 0 ? -x : x;
  const int ay = y < 0 ? -y : y;
  // In a table with linbits the code value 15 stands for 15 or more, so larger magnitudes are
  // capped here and the rest is written as the escape. Without linbits the value is used as it is.
  const int cx = linbits && ax >= 15 ? 15 : ax;
  const int cy = linbits && ay >= 15 ? 15 : ay;
  // The code arrays are laid out row by row in x. For (15, 15) in a table 16 wide the index is 15
  // x 16 + 15 = 255.
  const int i = cx * t.codes->ylen + cy;
  w.Put(t.codes->codes[i], t.codes->lengths[i]);
  // The escape is written even when the excess is zero: a magnitude of exactly 15 still needs its
  // linbits, all clear. Zero values get no sign bit.
  if (linbits && cx == 15) w.Put(static_cast<uint32_t>(ax - 15), linbits);
  if (ax) w.PutBit(x < 0);
  if (linbits && cy == 15) w.Put(static_cast<uint32_t>(ay - 15), linbits);
  if (ay) w.PutBit(y < 0);
}

// Writes a count1 quadruple of -1/0/+1 with table A (select 0) or B.
void PutQuad(BitWriter& w, int select, int v, int wv, int x, int y) {
  const int q[4] = {v, wv, x, y};
  // v is the top bit and y the lowest, so (0, -1, 0, 1) gives 0101 = 5. Signs play no part in the
  // code.
  const int value = (v != 0) << 3 | (wv != 0) << 2 | (x != 0) << 1 | (y != 0);
  if (select == 0) {
    w.Put(huffman_codes::kCount1CodesA[value], huffman_codes::kCount1LengthsA[value]);
  } else {
    // Table B is the inverted value in four bits: an all-zero quadruple is 1111 and four non-zero
    // values are 0000.
    w.Put(static_cast<uint32_t>(15 - value), 4);
  }
  // All the signs follow the complete code, unlike in a pair, where an escape can stand between
  // the two signs.
  for (int k : q) {
    if (k) w.PutBit(k < 0);
  }
}

// ------------------------------------------------------------------------
// A literal model of the decoding rules on the BitReader's own operations, to compare
// the optimised decoders with.

uint32_t ModelEntry(const HuffmanLookupTable* level, uint32_t index) {
  // A table level starts with four bytes, the first being the number of index bits, followed by
  // four-byte entries. An entry is put together from single bytes, lowest first, so neither
  // alignment nor the machine's byte order matters.
  const uint8_t* e = level + 4 + 4 * index;
  return e[0] | e[1] << 8 | e[2] << 16 | static_cast<uint32_t>(e[3]) << 24;
}

// A sign bit taken without a refill; the thresholds guarantee one is held.
uint32_t ModelSign(BitReader& r) {
  // A missing refill would otherwise show up only as a wrong sign; the check reports it where it
  // happens.
  EXPECT_GE(r.bitsHeld, 1) << "a sign bit without a held bit";
  const uint32_t s = r.Peek(1) & 1u;
  r.Consume(1);
  return s;
}

// Decodes pairs one at a time in the plainest way. Its refill points are part of what is compared,
// since ExpectSameReader also looks at the accumulator and the read pointer; moving a refill here
// breaks the comparison even when the values agree.
void ModelBigValues(int tableIndex, BitReader& r, SpectrumCell* cells, int lineCount) {
  const HuffmanTableDesc& d = huffmanTables[tableIndex];
  // Counts of 1, 0 and below hold no whole pair and leave cells and reader alone, whatever the
  // table.
  if (lineCount / 2 <= 0) return;
  // These tables have no codes: the region is all zeros and takes no bits from the stream.
  if (d.kind == 0) {
    for (int i = 0; i < lineCount / 2 * 2; ++i) cells[i].quantised = 0;
    return;
  }
  for (int pair = 0; pair < lineCount / 2; ++pair) {
    const HuffmanLookupTable* t = d.table;
    uint32_t e;
    for (;;) {
      if (r.bitsHeld < 11) r.Refill();
      const int w = t[0];
      e = ModelEntry(t, r.Peek(w));
      // A non-zero top byte is a code length and ends the walk. Otherwise the entry is a link to a
      // further level.
      if ((e >> 24) != 0) break;
      r.Consume(w);
      // The link counts four-byte units from the start of the current level, not of the whole
      // table.
      t += 4 * e;
    }
    // Only the code's remaining bits are taken, which may be fewer than the bits peeked for the
    // index; the others belong to the signs, the escape or the next pair.
    r.Consume(static_cast<int>(e >> 24));
    int32_t x = (e >> 8) & 0xFF;
    int32_t y = (e >> 16) & 0xFF;
    // 15 calls for linbits in kind 3 only; elsewhere it is an ordinary value. The x escape and the
    // x sign must both be read before anything of y, as that is their order in the stream.
    if (d.kind == 3 && x == 15) x += static_cast<int32_t>(r.ReadLinbits(d.linbits));
    if (x != 0 && ModelSign(r)) x = -x;
    if (d.kind == 3 && y == 15) y += static_cast<int32_t>(r.ReadLinbits(d.linbits));
    if (y != 0 && ModelSign(r)) y = -y;
    cells[2 * pair].quantised = x;
    cells[2 * pair + 1].quantised = y;
    // Tested after the pair is stored, so the pair that crosses the limit is kept, and a reader
    // that starts beyond the limit still decodes one.
    if (r.readPointer > r.limit) return;
  }
}

// Decodes quadruples until the lines, the bit budget or the reader's limit runs out. It returns
// how many lines reach up to the last non-zero pair, which can be fewer than the lines written.
int32_t ModelCount1(BitReader& r, SpectrumCell* cells, int linesAvailable, int bitsLeft,
                    int select) {
  // A remainder of one to three lines stays unwritten; 7 lines allow one quadruple.
  const int quads = linesAvailable / 4;
  int last = -1;
  int lastValue = 15;
  int done = 0;
  // Every code of table B takes four bits, so fewer than four cannot start one. Table A has a
  // one-bit code and starts on any bit left, which is how a longer code can overrun the budget.
  while (done < quads && (select ? bitsLeft >= 4 : bitsLeft > 0)) {
    int value;
    if (select) {
      bitsLeft -= 4;
      // Eight bits cover the code and up to four signs, so ModelSign needs no refill. Table A
      // peeks six bits for the code and needs ten for the same reason.
      if (r.bitsHeld < 8) r.Refill();
      value = static_cast<int>(r.Peek(4)) ^ 15;
      r.Consume(4);
    } else {
      if (r.bitsHeld < 10) r.Refill();
      const uint8_t* entry = count1TableA[r.Peek(6)];
      r.Consume(entry[0]);
      bitsLeft -= entry[0];
      value = entry[1];
    }
    if (value != 0) {
      last = done;
      lastValue = value;
    }
    // Runs from v, the top bit, down to y, which gives both the order of the cells and the order
    // of the signs.
    for (int k = 3; k >= 0; --k) {
      int32_t v = (value >> k) & 1;
      if (v) {
        if (ModelSign(r)) v = -1;
        // Signs count against the budget too, and may be what takes it below zero.
        --bitsLeft;
      }
      cells[4 * done + 3 - k].quantised = v;
    }
    ++done;
    if (r.readPointer > r.limit) break;
  }
  // A quadruple that ran over the budget was partly read from bits of the next granule, so its
  // values are dropped. The result is not taken back: with 4 bits left, table B's 0111 and a sign
  // leave -1, the cells are cleared and 2 is still returned.
  if (bitsLeft < 0 && done > 0) {
    for (int k = 0; k < 4; ++k) cells[4 * (done - 1) + k].quantised = 0;
  }
  if (last < 0) return 0;
  // Lines are counted in pairs. A last quadruple with x or y set counts all four lines, one with
  // only v or w set counts two: for 1100 in the third quadruple, 4 x 2 + 2 = 10.
  return 4 * last + ((lastValue & 3) ? 4 : 2);
}

// Compares the whole state, not just the position, because the next decoder continues from the
// held bits. The pointers can match only when both readers run over the same buffer, so the tests
// copy one from the other.
void ExpectSameReader(const BitReader& a, const BitReader& b) {
  EXPECT_EQ(a.accumulator, b.accumulator);
  EXPECT_EQ(a.bitsHeld, b.bitsHeld);
  EXPECT_EQ(a.readPointer, b.readPointer);
  EXPECT_EQ(a.windowStart, b.windowStart);
  EXPECT_EQ(a.limit, b.limit);
}

// ------------------------------------------------------------------------
// Edge cases: big values.

struct BigValuesCase {
  const char* name;
  int table;
  const char* bits;  // stream bits; zero bits follow
  int lineCount;
  std::vector<int32_t> cells;  // expected cells from the first (lineCount / 2 * 2 written)
  int consumed;                // bits consumed
};

// GoogleTest finds this by argument lookup and prints the name instead of the raw bytes of the
// struct.
void PrintTo(const BigValuesCase& c, std::ostream* os) { *os << c.name; }

class HuffmanBigValuesEdge : public ::testing::TestWithParam<BigValuesCase> {};

TEST_P(HuffmanBigValuesEdge, Decodes) {
  const BigValuesCase& c = GetParam();
  std::vector<uint8_t> bytes = BitWriter().Put(c.bits).Bytes(16);
  BitReader r = ReaderOn(bytes);
  // Four cells more than expected, still holding the marker, reveal a write past the region.
  std::vector<SpectrumCell> cells = Cells(c.cells.size() + 4);
  DecodeBigValues(c.table, r, cells.data(), c.lineCount);
  std::vector<int32_t> want = c.cells;
  want.resize(cells.size(), kUnwritten);
  EXPECT_EQ(Values(cells), want);
  // Counts bits used, not bytes loaded, so read-ahead does not disturb the number.
  EXPECT_EQ(r.BitsConsumed(), c.consumed);
}

const std::vector<int32_t> kFortyZeros(40, 0);

// The consumed counts add up code, escapes and signs. Table1ThreePairs is 1 + 3 + 5 = 9 bits. In
// Table24BothEscaped 0101 adds 5 to 15 and 1111 adds 15, giving -20 and 30 in 4 + 4 + 1 + 4 + 1 =
// 14 bits. An odd count of 3 decodes one pair and leaves the third cell alone.
INSTANTIATE_TEST_SUITE_P(
    EdgeCases, HuffmanBigValuesEdge,
    ::testing::Values(
        BigValuesCase{"Table1Bit1IsZeroPair", 1, "1", 2, {0, 0}, 1},
        BigValuesCase{"Table1Bits001Sign1", 1, "001 1", 2, {0, -1}, 4},
        BigValuesCase{"Table1Bits001Sign0", 1, "001 0", 2, {0, 1}, 4},
        BigValuesCase{"Table1Bits01Sign1", 1, "01 1", 2, {-1, 0}, 3},
        BigValuesCase{"Table1Bits000BothSigns", 1, "000 1 0", 2, {-1, 1}, 5},
        BigValuesCase{"Table1ThreePairs", 1, "1 01 0 000 0 1", 6, {0, 0, 1, 0, 1, -1}, 9},
        // (15, 0) of table 16 is 000001100; escape 1 (linbits 1), sign 0.
        BigValuesCase{"Table16EscapeOne", 16, "000001100 1 0", 2, {16, 0}, 11},
        BigValuesCase{"Table16EscapeOneNegative", 16, "000001100 1 1", 2, {-16, 0}, 11},
        // Table 23 (linbits 13): the largest magnitude 15 + 8191.
        BigValuesCase{"Table23LargestValue", 23, "000001100 1111111111111 1", 2, {-8206, 0}, 23},
        // (15, 15) of table 24 is 0011; x escape 0101, sign 1; y escape 1111, sign 0.
        BigValuesCase{"Table24BothEscaped", 24, "0011 0101 1 1111 0", 2, {-20, 30}, 14},
        BigValuesCase{"Table24EscapeZero", 24, "0011 0000 0 0000 1", 2, {15, -15}, 14},
        // (0, 15) of table 24 is 001011000 (9 bits): no x sign, y escape then sign.
        BigValuesCase{"Table24OnlyYEscaped", 24, "001011000 0010 1", 2, {0, -17}, 14},
        BigValuesCase{"Select0WritesZeros", 0, "1111 1111", 40, kFortyZeros, 0},
        BigValuesCase{"Select4WritesZeros", 4, "1111 1111", 40, kFortyZeros, 0},
        BigValuesCase{"Select14WritesZeros", 14, "1111 1111", 40, kFortyZeros, 0},
        BigValuesCase{"CountZeroWritesNothing", 1, "001 1", 0, {}, 0},
        BigValuesCase{"CountNegativeWritesNothing", 24, "0011", -6, {}, 0},
        BigValuesCase{"CountOneWritesNothing", 1, "001 1", 1, {}, 0},
        BigValuesCase{"SelectZeroCountNegativeWritesNothing", 0, "", -2, {}, 0},
        BigValuesCase{"OddCountDecodesWholePairs", 1, "001 1 01 0", 3, {0, -1}, 4}),
    [](const ::testing::TestParamInfo<BigValuesCase>& info) {
      return std::string(info.param.name);
    });

TEST(HuffmanBigValues, Table24OnlyYEscapedUsesTheStandardCode) {
  // Confirms the bits of the case above from the standard's table.
  EXPECT_EQ(huffman_codes::kLengths24[15], 9);
  // Index 15 is the pair (0, 15) and index 255 the pair (15, 15), as x selects the row of 16.
  EXPECT_EQ(huffman_codes::kCodes24[15], 88);  // 001011000
  EXPECT_EQ(huffman_codes::kLengths24[255], 4);
  EXPECT_EQ(huffman_codes::kCodes24[255], 3);
  EXPECT_EQ(huffman_codes::kLengths16[240], 9);
  // Index 240 = 15 x 16 is the pair (15, 0); 12 in nine bits is the 000001100 used for table 16.
  EXPECT_EQ(huffman_codes::kCodes16[240], 12);
}

TEST(HuffmanBigValues, ZeroTablesLeaveTheReaderAlone) {
  std::vector<uint8_t> bytes = BitWriter().Put(0xDEADBEEF, 32).Bytes();
  for (int t : {0, 4, 14}) {
    BitReader r = ReaderOn(bytes);
    // Puts the reader inside a byte with bits already held, so a stray refill or a reset of the
    // accumulator would show in the comparison.
    r.ReadBits(3);
    const BitReader before = r;
    std::vector<SpectrumCell> cells = Cells(42);
    DecodeBigValues(t, r, cells.data(), 40);
    ExpectSameReader(r, before);
    EXPECT_EQ(cells[39].quantised, 0);
    EXPECT_EQ(cells[40].quantised, kUnwritten);
  }
}

TEST(HuffmanBigValues, StopsAfterThePairThatPassesTheLimit) {
  // Table 1 pairs "1" (0, 0), one bit each. The first refill loads 4 bytes
  // (readPointer = start + 4); the next comes before pair 22 (10 bits held)
  // and loads 2 bytes, so readPointer passes a limit of start + 4 there.
  std::vector<uint8_t> bytes(64, 0xFF);
  BitReader r = ReaderOn(bytes, 4);
  std::vector<SpectrumCell> cells = Cells(80);
  DecodeBigValues(1, r, cells.data(), 80);
  // Pairs 0 to 22 make 46 cells: pair 22, which triggers the second refill, is still completed and
  // stored before the limit stops the loop.
  for (int i = 0; i < 46; ++i) EXPECT_EQ(cells[i].quantised, 0) << i;
  for (int i = 46; i < 80; ++i) EXPECT_EQ(cells[i].quantised, kUnwritten) << i;
  EXPECT_EQ(r.readPointer, bytes.data() + 6);
  EXPECT_EQ(r.BitsConsumed(), 23);

  // A limit right at readPointer is not passed.
  BitReader r2 = ReaderOn(bytes, 6);
  std::vector<SpectrumCell> cells2 = Cells(80);
  DecodeBigValues(1, r2, cells2.data(), 80);
  // These two cells belong to the pair after the one that refilled. They are written because the
  // comparison with the limit is strict.
  EXPECT_EQ(cells2[46].quantised, 0);
  EXPECT_EQ(cells2[47].quantised, 0);
}

TEST(HuffmanBigValues, ReaderAlreadyPastTheLimitDecodesOnePair) {
  std::vector<uint8_t> bytes(64, 0x80);  // 1000 0000: (0,0) then 01 0 ... etc.
  BitReader r = ReaderOn(bytes, 0);
  r.ReadBits(1);  // readPointer = start + 4 > limit
  std::vector<SpectrumCell> cells = Cells(10);
  DecodeBigValues(1, r, cells.data(), 10);
  // Only the fact that one pair was written matters here, not its value.
  EXPECT_NE(cells[0].quantised, kUnwritten);
  EXPECT_NE(cells[1].quantised, kUnwritten);
  EXPECT_EQ(cells[2].quantised, kUnwritten);
}

// Every code of every table decodes to its pair, with both signs, and with
// escapes of the smallest and largest size.
TEST(HuffmanBigValues, EveryCodeOfEveryTableDecodes) {
  for (int t = 1; t < 32; ++t) {
    // Tables without codes have nothing to encode; ZeroTablesLeaveTheReaderAlone covers them.
    if (huffmanTables[t].kind == 0) continue;
    SCOPED_TRACE(t);
    const huffman_codes::PairCodeTable& codes = *kStandardTables[t].codes;
    const int linbits = kStandardTables[t].linbits;
    // The largest number that fits in linbits, for example 8191 for 13 bits.
    const int maxEscape = linbits ? (1 << linbits) - 1 : 0;
    for (int sign = 0; sign < 4; ++sign) {
      for (int escape : {0, maxEscape}) {
        BitWriter w;
        std::vector<int32_t> want;
        for (int x = 0; x < codes.xlen; ++x) {
          for (int y = 0; y < codes.ylen; ++y) {
            int vx = (linbits && x == 15) ? 15 + escape : x;
            // y gets the opposite extreme of x, so the pair (15, 15) carries two different escapes
            // and swapping them would be noticed.
            int vy = (linbits && y == 15) ? 15 + (maxEscape - escape) : y;
            // Bit 0 of the counter negates x and bit 1 negates y, which covers all four sign
            // combinations.
            if (sign & 1) vx = -vx;
            if (sign & 2) vy = -vy;
            PutPair(w, t, vx, vy);
            want.push_back(vx);
            want.push_back(vy);
          }
        }
        const size_t bits = w.BitCount();
        std::vector<uint8_t> bytes = w.Bytes();
        BitReader r = ReaderOn(bytes);
        std::vector<SpectrumCell> cells = Cells(want.size() + 2);
        DecodeBigValues(t, r, cells.data(), static_cast<int>(want.size()));
        want.push_back(kUnwritten);
        want.push_back(kUnwritten);
        EXPECT_EQ(Values(cells), want);
        EXPECT_EQ(r.BitsConsumed(), static_cast<int32_t>(bits));
        // Had the pointer passed the limit, the decoder could have stopped before the last pairs.
        EXPECT_LE(r.readPointer, r.limit);
      }
    }
  }
}

// Random pair sequences of every table encode and decode back, split over
// three regions with different tables as in a granule.
TEST(HuffmanBigValues, RandomPairsRoundTrip) {
  // A fixed seed gives the same sequence on each run, so a reported round can be repeated.
  std::mt19937 rng(1234);
  for (int round = 0; round < 300; ++round) {
    int tables[3];
    int counts[3];
    BitWriter w;
    std::vector<int32_t> want;
    for (int region = 0; region < 3; ++region) {
      tables[region] = static_cast<int>(rng() % 32);
      counts[region] = 2 * static_cast<int>(rng() % 100);
      const huffman_codes::StandardTable& st = kStandardTables[tables[region]];
      for (int i = 0; i < counts[region] / 2; ++i) {
        // Stays (0, 0) for a table without codes, which adds no bits to the stream but still has
        // zeros to deliver.
        int v[2] = {0, 0};
        if (st.codes->xlen != 0) {
          for (int& k : v) {
            k = static_cast<int>(rng() % st.codes->xlen);
            if (st.linbits && k == 15) k += static_cast<int>(rng() % (1u << st.linbits));
            if (rng() & 1) k = -k;
          }
          PutPair(w, tables[region], v[0], v[1]);
        }
        want.push_back(v[0]);
        want.push_back(v[1]);
      }
    }
    std::vector<uint8_t> bytes = w.Bytes();
    BitReader r = ReaderOn(bytes);
    std::vector<SpectrumCell> cells = Cells(want.size());
    SpectrumCell* at = cells.data();
    for (int region = 0; region < 3; ++region) {
      // One reader serves all three regions: bits loaded but not used by one table must be left
      // for the next, even when the region between them is empty.
      DecodeBigValues(tables[region], r, at, counts[region]);
      at += counts[region];
    }
    ASSERT_EQ(Values(cells), want) << "round " << round;
    ASSERT_EQ(r.BitsConsumed(), static_cast<int32_t>(w.BitCount())) << "round " << round;
  }
}

// The optimised decoder against the literal model on random bits, with random
// start bits, counts and limits: same cells, same reader state.
TEST(HuffmanBigValues, MatchesTheLiteralModelOnRandomData) {
  std::mt19937 rng(99);
  std::vector<uint8_t> bytes(4096);
  for (int round = 0; round < 2000; ++round) {
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(rng());
    // Bias some rounds to short codes (mostly ones) or long codes (mostly zeros).
    if (round % 3 == 1) {
      // OR with a second random byte sets about three bits in four, while the AND with two more in
      // the branch below leaves about one in eight.
      for (uint8_t& b : bytes) b |= static_cast<uint8_t>(rng());
    } else if (round % 3 == 2) {
      for (uint8_t& b : bytes) b &= static_cast<uint8_t>(rng() & rng());
    }
    // 32 and 3 share no factor, so over the rounds each table meets each of the three bit mixes.
    const int table = round % 32;
    // Ranges from -2 to 577, which takes in counts without a pair. The largest gives 288 pairs, or
    // 576 cells, within the 580 allocated.
    const int lineCount = static_cast<int>(rng() % 580) - 2;
    // Small limits end many rounds early, so the stop at the limit is compared as well as the
    // decoding.
    BitReader a = ReaderOn(bytes, rng() % 2000);
    a.ReadBits(static_cast<int>(rng() % 8));
    if (rng() & 1) a.ReadBits(static_cast<int>(rng() % 20));
    // Copied after the random reads so that both decoders start from the same held bits, not just
    // from the same byte.
    BitReader b = a;
    std::vector<SpectrumCell> ca = Cells(580);
    std::vector<SpectrumCell> cb = Cells(580);
    DecodeBigValues(table, a, ca.data(), lineCount);
    ModelBigValues(table, b, cb.data(), lineCount);
    ASSERT_EQ(Values(ca), Values(cb)) << "round " << round << " table " << table;
    ExpectSameReader(a, b);
    // ExpectSameReader reports without stopping the test; this ends it at the first round that
    // differs.
    ASSERT_FALSE(HasFailure()) << "round " << round;
  }
}

// ------------------------------------------------------------------------
// Count1.

struct Count1Case {
  const char* name;
  int select;
  const char* bits;
  int linesAvailable;
  int bitsLeft;
  std::vector<int32_t> cells;  // expected from the first cell
  int result;
  int consumed;
};

void PrintTo(const Count1Case& c, std::ostream* os) { *os << c.name; }

class HuffmanCount1Edge : public ::testing::TestWithParam<Count1Case> {};

TEST_P(HuffmanCount1Edge, Decodes) {
  const Count1Case& c = GetParam();
  std::vector<uint8_t> bytes = BitWriter().Put(c.bits).Bytes(16);
  BitReader r = ReaderOn(bytes);
  std::vector<SpectrumCell> cells = Cells(c.cells.size() + 4);
  EXPECT_EQ(DecodeCount1(r, cells.data(), c.linesAvailable, c.bitsLeft, c.select), c.result);
  std::vector<int32_t> want = c.cells;
  want.resize(cells.size(), kUnwritten);
  EXPECT_EQ(Values(cells), want);
  EXPECT_EQ(r.BitsConsumed(), c.consumed);
}

// In TableAOneBitLeftLongCode one bit is enough to start a code of six bits with two signs: 8 bits
// are consumed, the budget ends at -7, the cells are cleared, and the result is still 4. The pair
// OverrunByOneBit and ExactBudget uses the same bits with budgets of 8 and 9 to show both sides of
// that rule.
INSTANTIATE_TEST_SUITE_P(
    EdgeCases, HuffmanCount1Edge,
    ::testing::Values(
        // Table A 000101 = 0101 (w and y), then their signs.
        Count1Case{"TableA000101TwoSigns", 0, "000101 1 0", 4, 8, {0, -1, 0, 1}, 4, 8},
        Count1Case{"TableA000101BothNegative", 0, "000101 1 1", 4, 8, {0, -1, 0, -1}, 4, 8},
        Count1Case{"TableAOneIsZeros", 0, "1", 4, 1, {0, 0, 0, 0}, 0, 1},
        // 0111 (4 bits) = v only: result 4 * 0 + 2 (no x or y).
        Count1Case{"TableAVOnlyEndsAtHalf", 0, "0111 1", 4, 5, {-1, 0, 0, 0}, 2, 5},
        Count1Case{"TableBAllOnesIsZeros", 1, "1111", 4, 4, {0, 0, 0, 0}, 0, 4},
        Count1Case{"TableBAllZerosFourSigns", 1, "0000 1 0 0 1", 4, 8, {-1, 1, 1, -1}, 4, 8},
        Count1Case{"TableBThreeBitsLeftDecodesNothing", 1, "0000 1111", 8, 3, {}, 0, 0},
        Count1Case{"TableAOneBitLeftDecodesOneQuad", 0, "1 1", 8, 1, {0, 0, 0, 0}, 0, 1},
        Count1Case{"TableAOneBitLeftLongCode", 0, "000101 0 0 1", 8, 1, {0, 0, 0, 0}, 4, 8},
        // The second quadruple ends one bit beyond the budget: cleared, still counted.
        Count1Case{"OverrunByOneBitClearsTheLastQuad",
                   0,
                   "1 000101 1 0",
                   8,
                   8,
                   {0, 0, 0, 0, 0, 0, 0, 0},
                   8,
                   9},
        Count1Case{"OverrunTableB", 1, "0111 0", 8, 4, {0, 0, 0, 0}, 2, 5},
        Count1Case{"ExactBudgetKeepsTheLastQuad",
                   0,
                   "1 000101 1 0",
                   8,
                   9,
                   {0, 0, 0, 0, 0, -1, 0, 1},
                   8,
                   9},
        Count1Case{"SevenLinesAllowOneQuad", 1, "0000 0000 0000 0000", 7, 100, {1, 1, 1, 1}, 4, 8},
        Count1Case{"ThreeLinesAllowNone", 1, "0000", 3, 100, {}, 0, 0},
        Count1Case{"NegativeLinesAllowNone", 0, "0000", -8, 100, {}, 0, 0},
        Count1Case{"NoBitsLeftDecodesNothing", 0, "000101", 8, 0, {}, 0, 0},
        Count1Case{"NegativeBitsLeftDecodesNothing", 1, "0000", 8, -3, {}, 0, 0},
        // Last non-zero quadruple is the first; a later zero one does not move it.
        Count1Case{"ResultCountsUpToTheLastNonZero",
                   1,
                   "1110 0 1111 1111",
                   12,
                   13,
                   {0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0},
                   4,
                   13},
        Count1Case{"ResultOfLaterVw",
                   1,
                   "1110 0 1111 0011 0 1",
                   12,
                   15,
                   {0, 0, 0, 1, 0, 0, 0, 0, 1, -1, 0, 0},
                   10,
                   15}),
    [](const ::testing::TestParamInfo<Count1Case>& info) { return std::string(info.param.name); });

TEST(HuffmanCount1, StopsAfterTheQuadThatPassesTheLimit) {
  // Table B 1111 (zeros), 4 bits each: refill at fewer than 8 bits held.
  // First refill loads 4 bytes; the quad that starts with 4 bits held (the
  // 8th) loads 3 more and passes a limit of start + 4.
  std::vector<uint8_t> bytes(64, 0xFF);
  BitReader r = ReaderOn(bytes, 4);
  std::vector<SpectrumCell> cells = Cells(80);
  // Room for 20 quadruples and 1000 bits leaves the reader's limit as the only thing that can stop
  // the loop. The result is 0 because each decoded quadruple is zero.
  EXPECT_EQ(DecodeCount1(r, cells.data(), 80, 1000, 1), 0);
  for (int i = 0; i < 32; ++i) EXPECT_EQ(cells[i].quantised, 0) << i;
  for (int i = 32; i < 80; ++i) EXPECT_EQ(cells[i].quantised, kUnwritten) << i;
  EXPECT_EQ(r.readPointer, bytes.data() + 7);
  EXPECT_EQ(r.BitsConsumed(), 32);
}

TEST(HuffmanCount1, RandomQuadsRoundTrip) {
  std::mt19937 rng(7);
  for (int round = 0; round < 400; ++round) {
    const int select = round & 1;
    const int quads = static_cast<int>(rng() % 144);
    BitWriter w;
    std::vector<int32_t> want;
    int lastNonzero = -1;
    int lastValue = 0;
    for (int q = 0; q < quads; ++q) {
      int v[4];
      int value = 0;
      for (int k = 0; k < 4; ++k) {
        // Three values in five are zero, which mixes empty, partly filled and full quadruples.
        const uint32_t r = rng() % 5;
        v[k] = r < 3 ? 0 : r == 3 ? 1 : -1;
        // Shifts v in first, so it ends up as the top bit, matching PutQuad.
        value = value << 1 | (v[k] != 0);
        want.push_back(v[k]);
      }
      if (value) {
        lastNonzero = q;
        lastValue = value;
      }
      PutQuad(w, select, v[0], v[1], v[2], v[3]);
    }
    std::vector<uint8_t> bytes = w.Bytes();
    BitReader r = ReaderOn(bytes);
    // One quadruple more than was encoded, so the loop must end on the bit budget and not for lack
    // of lines.
    std::vector<SpectrumCell> cells = Cells(4 * quads + 4);
    const int32_t result =
        DecodeCount1(r, cells.data(), 4 * quads + 4, static_cast<int>(w.BitCount()), select);
    // Table A may decode one more quadruple from the zero padding when bits
    // remain; here the budget is exact, so it stops after the last one.
    want.resize(cells.size(), kUnwritten);
    ASSERT_EQ(Values(cells), want) << round;
    ASSERT_EQ(r.BitsConsumed(), static_cast<int32_t>(w.BitCount())) << round;
    ASSERT_EQ(result, lastNonzero < 0 ? 0 : 4 * lastNonzero + ((lastValue & 3) ? 4 : 2)) << round;
  }
}

TEST(HuffmanCount1, MatchesTheLiteralModelOnRandomData) {
  std::mt19937 rng(5);
  std::vector<uint8_t> bytes(2048);
  for (int round = 0; round < 3000; ++round) {
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(rng());
    if (round % 3 == 1) {
      for (uint8_t& b : bytes) b |= static_cast<uint8_t>(rng());
    } else if (round % 3 == 2) {
      for (uint8_t& b : bytes) b &= static_cast<uint8_t>(rng());
    }
    const int select = round & 1;
    // From -5 to 584, so negative counts and counts not divisible by four occur; at most 146
    // quadruples are written, 584 of the 600 cells.
    const int lines = static_cast<int>(rng() % 590) - 5;
    // Starts below zero to include budgets that allow nothing.
    const int bitsLeft = static_cast<int>(rng() % 1500) - 10;
    BitReader a = ReaderOn(bytes, rng() % 1200);
    a.ReadBits(static_cast<int>(rng() % 8));
    if (rng() & 1) a.ReadBits(static_cast<int>(rng() % 20));
    BitReader b = a;
    std::vector<SpectrumCell> ca = Cells(600);
    std::vector<SpectrumCell> cb = Cells(600);
    const int32_t ra = DecodeCount1(a, ca.data(), lines, bitsLeft, select);
    const int32_t rb = ModelCount1(b, cb.data(), lines, bitsLeft, select);
    ASSERT_EQ(ra, rb) << "round " << round;
    ASSERT_EQ(Values(ca), Values(cb)) << "round " << round;
    ExpectSameReader(a, b);
    ASSERT_FALSE(HasFailure()) << "round " << round;
  }
}

// ------------------------------------------------------------------------
// Conformance streams: every granule-channel of an MPEG-1 Layer III stream,
// decoded with the standard's region bounds (all 576 lines), must use
// exactly its part2_3_length bits, unless its count1 region runs out of lines
// first, and must never pass the reader's limit. A code table whose code
// lengths, zero pattern or escape were wrong would put the streams out of
// step at once.

std::vector<uint8_t> ReadVector(const std::string& name) {
  // A file that cannot be opened yields an empty vector, which the stream test reports through its
  // check for an empty file.
  std::ifstream in(std::string(KSOUND_VECTORS_DIR) + "/" + name, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Each granule-channel is counted in exactly one of exact, linesOut and mismatched, so the three
// add up to granules. passedLimit is counted separately and can coincide with any of them.
struct StreamStats {
  int frames = 0;
  int granules = 0;
  int exact = 0;       // ended exactly on part2_3_length
  int linesOut = 0;    // count1 ran out of lines with bits left over
  int mismatched = 0;  // anything else
  int passedLimit = 0;
  // Tables of regions with at least one line; a table named by an empty region does not count as
  // exercised.
  std::set<int> tablesUsed;
  std::set<int> count1Used;
};

// The side information needed to find the Huffman data and its regions; the gains are read over
// and not kept.
struct Mpeg1GranuleInfo {
  int part2_3_length, big_values, scalefac_compress, window_switching_flag, block_type,
      mixed_block_flag;
  int table_select[3], region0_count, region1_count, count1table_select;
};

// Walks the frames with its own header and side information parser, so that a failure points at
// the bit reader or the two Huffman decoders. For each frame it reads the side information,
// appends the main data to the reservoir, then decodes the granule-channels one after another.
StreamStats DecodeStreamHuffman(const std::vector<uint8_t>& file) {
  static const int kBitrates[16] = {0,   32,  40,  48,  56,  64,  80,  96,
                                    112, 128, 160, 192, 224, 256, 320, 0};
  static const int kRates[3] = {44100, 48000, 32000};
  // Long band boundaries of MPEG-1 at 44100, 48000 and 32000 Hz.
  static const int kLongBounds[3][23] = {{0,  4,  8,   12,  16,  20,  24,  30,  36,  44,  52, 62,
                                          74, 90, 110, 134, 162, 196, 238, 288, 342, 418, 576},
                                         {0,  4,  8,   12,  16,  20,  24,  30,  36,  42,  50, 60,
                                          72, 88, 106, 128, 156, 190, 230, 276, 330, 384, 576},
                                         {0,  4,   8,   12,  16,  20,  24,  30,  36,  44,  54, 66,
                                          82, 102, 126, 156, 194, 240, 296, 364, 448, 550, 576}};
  // Bits per scale factor for the lower and the upper bands, selected by scalefac_compress.
  static const int kSlen1[16] = {0, 0, 0, 0, 3, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4};
  static const int kSlen2[16] = {0, 1, 2, 3, 0, 1, 2, 3, 1, 2, 3, 1, 2, 3, 2, 3};

  StreamStats stats;
  std::vector<uint8_t> reservoir;
  size_t pos = 0;
  std::vector<SpectrumCell> spectrum(576 + 8);
  while (pos + 4 <= file.size()) {
    const uint8_t* h = file.data() + pos;
    // The mask ignores the protection bit, so 0xFA and 0xFB both pass. There is no search for the
    // next sync word: other bytes, such as a tag at the end, finish the walk.
    if (h[0] != 0xFF || (h[1] & 0xFE) != 0xFA) break;  // MPEG-1 Layer III
    const int protection = h[1] & 1;
    const int bitrate = kBitrates[h[2] >> 4];
    const int rateIndex = (h[2] >> 2) & 3;
    if (bitrate == 0 || rateIndex == 3) break;
    const int padding = (h[2] >> 1) & 1;
    const int mode = h[3] >> 6;
    const int channels = mode == 3 ? 1 : 2;
    const size_t frameLength = static_cast<size_t>(144000 * bitrate / kRates[rateIndex] + padding);
    // A last frame that is cut short is not counted.
    if (pos + frameLength > file.size()) break;

    std::vector<uint8_t> side(file.begin() + static_cast<long>(pos),
                              file.begin() + static_cast<long>(pos + frameLength));
    // Zero bytes for the reader's read-ahead past the frame.
    side.resize(side.size() + 8, 0);
    BitReader r{};
    // Skips the header and, when the protection bit is 0, the two CRC bytes behind it.
    r.Position(side.data() + 4 + (protection ? 0 : 2));
    const int main_data_begin = static_cast<int>(r.ReadBits(9));
    r.ReadBits(channels == 1 ? 5 : 3);
    int scfsi[2] = {0, 0};
    for (int ch = 0; ch < channels; ++ch) scfsi[ch] = static_cast<int>(r.ReadBits(4));
    Mpeg1GranuleInfo gi[2][2];
    for (int gr = 0; gr < 2; ++gr) {
      for (int ch = 0; ch < channels; ++ch) {
        Mpeg1GranuleInfo& g = gi[gr][ch];
        g.part2_3_length = static_cast<int>(r.ReadBits(12));
        g.big_values = static_cast<int>(r.ReadBits(9));
        r.ReadBits(8);  // global_gain
        g.scalefac_compress = static_cast<int>(r.ReadBits(4));
        g.window_switching_flag = static_cast<int>(r.ReadBits(1));
        if (g.window_switching_flag) {
          g.block_type = static_cast<int>(r.ReadBits(2));
          g.mixed_block_flag = static_cast<int>(r.ReadBits(1));
          g.table_select[0] = static_cast<int>(r.ReadBits(5));
          g.table_select[1] = static_cast<int>(r.ReadBits(5));
          g.table_select[2] = 0;
          r.ReadBits(9);  // subblock_gain
          // Window switching sends no region counts. With 7 and 13 the second region reaches
          // ends[21] = 576, so the third is empty and its table 0 is never used.
          g.region0_count = 7;
          g.region1_count = 13;
        } else {
          g.block_type = 0;
          g.mixed_block_flag = 0;
          for (int& t : g.table_select) t = static_cast<int>(r.ReadBits(5));
          g.region0_count = static_cast<int>(r.ReadBits(4));
          g.region1_count = static_cast<int>(r.ReadBits(3));
        }
        r.ReadBits(2);  // preflag, scalefac_scale
        g.count1table_select = static_cast<int>(r.ReadBits(1));
      }
    }
    // Both forms of a granule's fields take 59 bits. Mono is 9 + 5 + 4 + 2 x 59 = 136 bits or 17
    // bytes, stereo 9 + 3 + 8 + 4 x 59 = 256 bits or 32 bytes.
    const size_t sideBytes = 4 + (protection ? 0 : 2) + (channels == 1 ? 17 : 32);
    // Must come before the insert: main_data_begin counts back from the end of the data of earlier
    // frames.
    const int frameDataStart = static_cast<int>(reservoir.size()) - main_data_begin;
    reservoir.insert(reservoir.end(), file.begin() + static_cast<long>(pos + sideBytes),
                     file.begin() + static_cast<long>(pos + frameLength));
    pos += frameLength;
    ++stats.frames;
    // The frame refers to bytes from before the start of the stream. It is not decoded, but its
    // own data is already in the reservoir, where later frames may need it.
    if (frameDataStart < 0) continue;

    std::vector<uint8_t> data(reservoir.begin() + frameDataStart, reservoir.end());
    data.resize(data.size() + 4096 + 8, 0);  // room for inconsistent lengths and read-ahead
    long bitPosition = 0;
    for (int gr = 0; gr < 2; ++gr) {
      for (int ch = 0; ch < channels; ++ch) {
        const Mpeg1GranuleInfo& g = gi[gr][ch];
        // A granule-channel can start inside a byte. These bits are read over first and taken off
        // again wherever consumed bits are compared with the budget.
        const int skip = static_cast<int>(bitPosition % 8);
        BitReader br{};
        br.Position(data.data() + bitPosition / 8);
        br.ReadBits(skip);
        // Advances by the announced length, not by the bits used, so a mismatch in one
        // granule-channel does not carry over to the next.
        bitPosition += g.part2_3_length;
        // The end rounded up to a byte plus four bytes of read-ahead. An end at bit 100 gives 139
        // / 8 = 17, which is 13 bytes of data and 4 more.
        br.limit = data.data() + (bitPosition + 39) / 8;

        // Scale factors: only their length matters here.
        const int s1 = kSlen1[g.scalefac_compress];
        const int s2 = kSlen2[g.scalefac_compress];
        int part2;
        if (g.block_type == 2) {
          // A mixed block has 8 long bands and 3 short bands of 3 windows at the first length, 8 +
          // 9 = 17; a pure short block has 6 x 3 = 18.
          part2 = g.mixed_block_flag ? 17 * s1 + 18 * s2 : 18 * s1 + 18 * s2;
        } else if (gr == 0) {
          part2 = 11 * s1 + 10 * s2;
        } else {
          // In the second granule each scfsi bit drops a group of 6, 5, 5 or 5 bands that is
          // shared with the first. With no bit set the sum is 11 x s1 + 10 x s2, as in the first
          // granule.
          part2 = ((scfsi[ch] & 8) ? 0 : 6 * s1) + ((scfsi[ch] & 4) ? 0 : 5 * s1) +
                  ((scfsi[ch] & 2) ? 0 : 5 * s2) + ((scfsi[ch] & 1) ? 0 : 5 * s2);
        }
        for (int left = part2; left > 0; left -= 16) br.ReadBits(left < 16 ? left : 16);

        for (SpectrumCell& c : spectrum) c.quantised = kUnwritten;
        // Shifted by one so that ends[n] is the end of band n; the stream stores region counts one
        // lower than the number of bands.
        const int* ends = kLongBounds[rateIndex] + 1;
        // big_values has nine bits and could claim up to 1022 lines.
        const int b = std::min(2 * g.big_values, 576);
        const int r1 = std::min(ends[g.region0_count], b);
        // The counts can add up to 15 + 7 + 1 = 23, beyond the last entry at 21. Because the ends
        // rise and both bounds are capped at b, r1 <= r2 <= b holds and no region has a negative
        // length.
        const int r2 = std::min(ends[std::min(g.region0_count + g.region1_count + 1, 21)], b);
        DecodeBigValues(g.table_select[0], br, spectrum.data(), r1);
        DecodeBigValues(g.table_select[1], br, spectrum.data() + r1, r2 - r1);
        DecodeBigValues(g.table_select[2], br, spectrum.data() + r2, b - r2);
        if (r1 > 0) stats.tablesUsed.insert(g.table_select[0]);
        if (r2 > r1) stats.tablesUsed.insert(g.table_select[1]);
        if (b > r2) stats.tablesUsed.insert(g.table_select[2]);
        // What the scale factors and the big values left of part2_3_length; negative if they
        // overran it, in which case DecodeCount1 decodes nothing.
        const int bitsLeft = g.part2_3_length - (br.BitsConsumed() - skip);
        const int32_t lines =
            DecodeCount1(br, spectrum.data() + b, 576 - b, bitsLeft, g.count1table_select);
        if (bitsLeft > 0) stats.count1Used.insert(g.count1table_select);
        const int used = br.BitsConsumed() - skip;
        const int quads = (576 - b) / 4;
        // The last cell of the last possible quadruple has lost its marker only if count1 used up
        // the lines. Leftover bits are then legitimate stuffing and not a decoding error.
        const bool linesFilled = quads == 0 || spectrum[b + 4 * quads - 1].quantised != kUnwritten;
        EXPECT_LE(b + lines, 576);
        ++stats.granules;
        if (br.readPointer > br.limit) ++stats.passedLimit;
        if (used == g.part2_3_length) {
          ++stats.exact;
        } else if (used < g.part2_3_length && linesFilled) {
          ++stats.linesOut;
        } else {
          // Either more bits were used than announced, or decoding stopped early with lines still
          // free.
          ++stats.mismatched;
        }
      }
    }
  }
  return stats;
}

struct StreamCase {
  const char* file;
  // Guards against a walk that breaks off after a few frames and would otherwise pass with nothing
  // much decoded.
  int minFrames;
};

void PrintTo(const StreamCase& c, std::ostream* os) { *os << c.file; }

class HuffmanConformanceStream : public ::testing::TestWithParam<StreamCase> {};

TEST_P(HuffmanConformanceStream, EveryGranuleEndsOnItsBitBudget) {
  SKIP_WITHOUT_VECTORS();
  const std::vector<uint8_t> file = ReadVector(GetParam().file);
  ASSERT_FALSE(file.empty()) << GetParam().file;
  const StreamStats s = DecodeStreamHuffman(file);
  std::ostringstream tables;
  for (int t : s.tablesUsed) tables << t << " ";
  // Puts the list of tables into the test report, where it shows what each stream covers.
  RecordProperty("tables", tables.str());
  EXPECT_GE(s.frames, GetParam().minFrames);
  EXPECT_GT(s.granules, 0);
  EXPECT_EQ(s.mismatched, 0) << "granules: " << s.granules << ", exact " << s.exact
                             << ", lines out " << s.linesOut;
  EXPECT_EQ(s.passedLimit, 0);
  std::printf(
      "%s: %d frames, %d granule-channels, %d exact, %d with leftover bits; tables used: %s\n",
      GetParam().file, s.frames, s.granules, s.exact, s.linesOut, tables.str().c_str());
}

INSTANTIATE_TEST_SUITE_P(
    Vectors, HuffmanConformanceStream,
    ::testing::Values(StreamCase{"l3-si_huff.mp3", 10}, StreamCase{"l3-compl.mp3", 10},
                      StreamCase{"l3-si.mp3", 10}, StreamCase{"l3-si_block.mp3", 10},
                      StreamCase{"l3-hecommon.mp3", 10}, StreamCase{"l3-he_32khz.mp3", 10},
                      StreamCase{"l3-he_48khz.mp3", 10}, StreamCase{"l3-he_mode.mp3", 10}),
    [](const ::testing::TestParamInfo<StreamCase>& info) {
      std::string n = info.param.file;
      // Drops the extension and replaces what a test name may not contain: l3-si_huff.mp3 becomes
      // l3_si_huff.
      n = n.substr(0, n.find('.'));
      for (char& c : n) {
        // The cast matters because isalnum is undefined for negative char values.
        if (!isalnum(static_cast<unsigned char>(c))) c = '_';
      }
      return n;
    });

TEST(HuffmanConformanceStream, SiHuffUsesEveryTable) {
  SKIP_WITHOUT_VECTORS();
  const StreamStats s = DecodeStreamHuffman(ReadVector("l3-si_huff.mp3"));
  for (int t = 0; t < 32; ++t) {
    // The standard defines no tables 4 and 14, so a valid stream does not select them.
    if (t == 4 || t == 14) continue;
    EXPECT_TRUE(s.tablesUsed.count(t)) << "table " << t << " not exercised";
  }
  // Both count1 tables, A and B, must have been used with bits left to decode.
  EXPECT_EQ(s.count1Used.size(), 2u);
}

}  // namespace

}  // namespace ksound
