// The lookup tables of mp3/huffman_tables.cpp against the standard's code
// tables (mp3/gen/huffman_code_tables.h) and the lookup format the decoder reads.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "mp3/gen/huffman_code_tables.h"
#include "mp3/gen/huffman_table_builder.h"
#include "mp3/huffman.h"

namespace ksound {

namespace {

using huffman_codes::kStandardTables;
using huffman_codes::PairCodeTable;

// The table_select values that own a lookup table (16 and 24 stand for the
// shared ones).
const int kOwners[] = {1, 2, 3, 5, 6, 7, 8, 9, 10, 11, 12, 13, 15, 16, 24};

// Assembles the four bytes low byte first, after skipping the 4-byte level header. The cast on the
// top byte keeps the shift by 24 out of the sign bit of a promoted int. In a leaf the result
// reads, from the low byte up: non-zero count, x, y, code length.
uint32_t Entry(const HuffmanLookupTable* level, uint32_t index) {
  const uint8_t* e = level + 4 + 4 * index;
  return e[0] | e[1] << 8 | e[2] << 16 | static_cast<uint32_t>(e[3]) << 24;
}

struct DecodedCode {
  int x;
  int y;
  int length;
};

// What a walk of one lookup table found.
struct Walk {
  // The length is part of the key because the bits alone are ambiguous: 0 and 00 are both the
  // integer 0.
  std::map<std::pair<uint32_t, int>, DecodedCode> codes;  // (bits, length) -> pair
  std::vector<std::string> errors;
  std::vector<size_t> levelOffsets;  // byte offsets of the levels reached
  size_t bytesReached = 0;           // header and entries of the levels reached
  int maxWidth = 0;
  // Number of levels on the longest path, counting the top one, so a table without links gives 1.
  int depth = 0;
};

// Walks the level at byte offset `offset` of a table of `size` bytes; `prefix`
// holds the `prefixLength` bits consumed by the levels above.
void WalkLevel(const HuffmanLookupTable* table, size_t size, size_t offset, uint32_t prefix,
               int prefixLength, int depth, Walk& walk) {
  std::ostringstream where;
  where << "level at byte " << offset;
  // Must come before the header is read, since the offset comes from a link in the data under
  // test.
  if (offset % 4 != 0 || offset + 4 > size) {
    walk.errors.push_back(where.str() + ": header outside the data");
    return;
  }
  // Each level is entered at most once, so bytesReached counts no byte range twice for a sub-table
  // that two links share.
  for (size_t seen : walk.levelOffsets) {
    if (seen == offset) {
      walk.errors.push_back(where.str() + ": reached twice");
      return;
    }
  }
  const HuffmanLookupTable* level = table + offset;
  const int w = level[0];
  if (level[1] != 0 || level[2] != 0 || level[3] != 0xFF || w < 1 || w > 9) {
    walk.errors.push_back(where.str() + ": bad header");
    return;
  }
  // Recorded without returning: the width is still usable, so the entries below are checked as
  // well.
  if (depth > 0 && w > 6) walk.errors.push_back(where.str() + ": sub-table wider than 6 bits");
  const uint32_t entries = 1u << w;
  if (offset + 4 + 4 * entries > size) {
    walk.errors.push_back(where.str() + ": entries outside the data");
    return;
  }
  walk.levelOffsets.push_back(offset);
  walk.bytesReached += 4 + 4 * entries;
  if (w > walk.maxWidth) walk.maxWidth = w;
  if (depth + 1 > walk.depth) walk.depth = depth + 1;

  // No step in the loop header, because the advance depends on the entry: one slot for a link or a
  // bad leaf, the whole span for a good leaf.
  for (uint32_t i = 0; i < entries;) {
    const uint32_t e = Entry(level, i);
    if ((e >> 24) == 0) {
      // Link: the rest of the code continues in the sub-table.
      if (e == 0) {
        walk.errors.push_back(where.str() + ": link of distance 0");
      } else {
        // The link distance counts 4-byte units from the start of the level holding the link, not
        // from the table start. Being non-zero and unsigned, it always leads forward, so the
        // recursion ends. The index joins the prefix as w more bits: prefix 101 with w = 2 and i =
        // 3 gives 10111.
        WalkLevel(table, size, offset + 4 * static_cast<size_t>(e), prefix << w | i,
                  prefixLength + w, depth + 1, walk);
      }
      ++i;
      continue;
    }
    const int length = static_cast<int>(e >> 24);
    const int x = (e >> 8) & 0xFF;
    const int y = (e >> 16) & 0xFF;
    const int nonzero = e & 0xFF;
    // Keeps w - length from going negative in the shifts below.
    if (length > w) {
      walk.errors.push_back(where.str() + ": leaf longer than its level");
      ++i;
      continue;
    }
    if (nonzero != (x != 0) + (y != 0))
      walk.errors.push_back(where.str() + ": wrong non-zero count");
    // A leaf of L bits fills the 2^(w-L) entries that share its first L bits.
    const uint32_t span = 1u << (w - length);
    // With w = 3 and length 1 the span is 4, so such a leaf may start only at 0 or 4. Alignment
    // also guarantees that i + span stays within the level.
    if (i % span != 0) {
      walk.errors.push_back(where.str() + ": leaf not aligned to its span");
      ++i;
      continue;
    }
    for (uint32_t k = i; k < i + span; ++k) {
      if (Entry(level, k) != e) walk.errors.push_back(where.str() + ": leaf span not filled");
    }
    // Drops the index bits that lie beyond the code. For w = 3, length 1 and i = 4, the index 100
    // becomes 1; after a prefix of 10 the full code is 101.
    const uint32_t bits = (prefix << length) | (i >> (w - length));
    walk.codes[{bits, prefixLength + length}] = {x, y, prefixLength + length};
    i += span;
  }
}

Walk WalkTable(const HuffmanLookupTable* table, size_t size) {
  Walk walk;
  WalkLevel(table, size, 0, 0, 0, 0, walk);
  return walk;
}

// The size is that of a freshly built table, so a walk is bounded by what the generator produces
// for t.
size_t GeneratedSize(int t) {
  return huffman_gen::BuildLookupTable(*kStandardTables[t].codes, huffman_gen::TopWidth(t)).size();
}

// Kraft sum of a set of code lengths as a fraction of 2^24.
uint64_t KraftTimes2To24(const std::vector<int>& lengths) {
  uint64_t sum = 0;
  // A code of length l adds 2^(24-l), so lengths must not exceed 24. Integers keep the sum exact:
  // lengths 1, 2, 2 give 2^23 + 2^22 + 2^22 = 2^24, a complete code.
  for (int l : lengths) sum += uint64_t{1} << (24 - l);
  return sum;
}

// A file that cannot be opened yields an empty string rather than an error, so the caller has to
// test for that.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

TEST(HuffmanTables, DescriptorsFollowTheStandard) {
  const int linbits[32] = {0, 0, 0, 0, 0, 0, 0,  0,  0, 0, 0, 0, 0, 0, 0,  0,
                           1, 2, 3, 4, 6, 8, 10, 13, 4, 5, 6, 7, 8, 9, 11, 13};
  for (int t = 0; t < 32; ++t) {
    SCOPED_TRACE(t);
    const HuffmanTableDesc& d = huffmanTables[t];
    EXPECT_EQ(d.linbits, linbits[t]);
    EXPECT_EQ(d.linbits, kStandardTables[t].linbits);
    // The exceptions 0, 4 and 14 are tested first, as the range checks after them would otherwise
    // claim them.
    const int kind = (t == 0 || t == 4 || t == 14) ? 0 : (t <= 6) ? 1 : (t < 16) ? 2 : 3;
    EXPECT_EQ(d.kind, kind);
    EXPECT_EQ(d.table == nullptr, kind == 0);
  }
  // Compares pointers, so the tables must share one array and not merely hold equal bytes.
  for (int t = 17; t < 24; ++t) EXPECT_EQ(huffmanTables[t].table, huffmanTables[16].table) << t;
  for (int t = 25; t < 32; ++t) EXPECT_EQ(huffmanTables[t].table, huffmanTables[24].table) << t;
  EXPECT_NE(huffmanTables[16].table, huffmanTables[24].table);
}

TEST(HuffmanTables, TopLevelWidthsAreThoseOfPart55) {
  const std::map<int, int> widths = {{1, 3},  {2, 6},  {3, 6},  {5, 8},  {6, 7},
                                     {7, 6},  {8, 8},  {9, 6},  {10, 8}, {11, 8},
                                     {12, 7}, {13, 6}, {15, 8}, {16, 8}, {24, 9}};
  for (const auto& [t, w] : widths) {
    EXPECT_EQ(huffmanTables[t].table[0], w) << "table " << t;
  }
}

TEST(HuffmanTables, StandardCodeTablesAreCompletePrefixCodes) {
  for (int t : kOwners) {
    SCOPED_TRACE(t);
    const std::vector<huffman_gen::Code> codes = huffman_gen::CodesOf(*kStandardTables[t].codes);
    std::vector<int> lengths;
    for (const auto& c : codes) {
      ASSERT_GE(c.length, 1);
      ASSERT_LE(c.length, 19);
      // The length bounds asserted just before keep this shift valid.
      ASSERT_LT(c.bits, 1u << c.length);
      lengths.push_back(c.length);
    }
    EXPECT_EQ(KraftTimes2To24(lengths), uint64_t{1} << 24);
    for (size_t i = 0; i < codes.size(); ++i) {
      for (size_t j = 0; j < codes.size(); ++j) {
        // Only codes at least as long as code i can have it as a prefix. Equal lengths stay in,
        // which catches duplicates. For 01 against 0110, shifting the longer right by 2 gives 01,
        // a failure.
        if (i == j || codes[j].length < codes[i].length) continue;
        EXPECT_NE(codes[j].bits >> (codes[j].length - codes[i].length), codes[i].bits)
            << "code of (" << codes[i].x << "," << codes[i].y << ") is a prefix of (" << codes[j].x
            << "," << codes[j].y << ")";
      }
    }
  }
}

TEST(HuffmanTables, EveryLookupTableHoldsExactlyTheStandardCodes) {
  for (int t : kOwners) {
    SCOPED_TRACE(t);
    const PairCodeTable& standard = *kStandardTables[t].codes;
    const size_t size = GeneratedSize(t);
    const Walk walk = WalkTable(huffmanTables[t].table, size);
    for (const std::string& e : walk.errors) ADD_FAILURE() << e;

    // Every entry of every level is reached, and every level is reached.
    EXPECT_EQ(walk.bytesReached, size);
    EXPECT_LE(walk.maxWidth, 9);

    // Every standard code decodes to its pair with its length, and nothing
    // else decodes.
    EXPECT_EQ(walk.codes.size(), static_cast<size_t>(standard.xlen * standard.ylen));
    for (const huffman_gen::Code& c : huffman_gen::CodesOf(standard)) {
      // Finding each standard code here, together with the equal count above, rules out extra
      // codes in the table.
      const auto found = walk.codes.find({c.bits, c.length});
      if (found == walk.codes.end()) {
        ADD_FAILURE() << "code of (" << c.x << "," << c.y << ") missing";
        continue;
      }
      EXPECT_EQ(found->second.x, c.x);
      EXPECT_EQ(found->second.y, c.y);
    }
    std::vector<int> lengths;
    for (const auto& [key, code] : walk.codes) {
      lengths.push_back(code.length);
      EXPECT_LT(code.x, standard.xlen);
      EXPECT_LT(code.y, standard.ylen);
    }
    EXPECT_EQ(KraftTimes2To24(lengths), uint64_t{1} << 24);
  }
}

TEST(HuffmanTables, OneLevelTablesHaveNoLinks) {
  for (int t : {1, 2, 3, 5, 6}) {
    const Walk walk = WalkTable(huffmanTables[t].table, GeneratedSize(t));
    EXPECT_EQ(walk.depth, 1) << t;
    EXPECT_EQ(walk.levelOffsets.size(), 1u) << t;
  }
  for (int t : {7, 8, 9, 10, 11, 12, 13, 15, 16, 24}) {
    EXPECT_GT(WalkTable(huffmanTables[t].table, GeneratedSize(t)).depth, 1) << t;
  }
}

TEST(HuffmanTables, Count1TableAHoldsTheStandardCodes) {
  std::vector<int> lengths;
  for (int value = 0; value < 16; ++value) {
    const int length = huffman_codes::kCount1LengthsA[value];
    const uint32_t code = huffman_codes::kCount1CodesA[value];
    lengths.push_back(length);
    ASSERT_LT(code, 1u << length);
    // The table is indexed by six bits, with the code at the top and the rest arbitrary. A 1-bit
    // code of 1 must therefore fill indices 32 to 63.
    for (uint32_t rest = 0; rest < (1u << (6 - length)); ++rest) {
      const uint32_t index = code << (6 - length) | rest;
      EXPECT_EQ(count1TableA[index][0], length) << "value " << value;
      EXPECT_EQ(count1TableA[index][1], value) << "value " << value;
    }
  }
  // A full sum means the spans checked above add up to all 64 entries.
  EXPECT_EQ(KraftTimes2To24(lengths), uint64_t{1} << 24);
  // The values of the standard's examples: 1 -> 0000, 000101 -> 0101.
  EXPECT_EQ(count1TableA[0x20][0], 1);
  EXPECT_EQ(count1TableA[0x20][1], 0);
  EXPECT_EQ(count1TableA[0x05][0], 6);
  EXPECT_EQ(count1TableA[0x05][1], 5);
}

TEST(HuffmanTables, CommittedDataEqualsTheGeneratorOutput) {
  for (int t : kOwners) {
    const std::vector<uint8_t> bytes =
        huffman_gen::BuildLookupTable(*kStandardTables[t].codes, huffman_gen::TopWidth(t));
    // Copies as many bytes as the generator produced, so the comparison covers exactly that
    // length.
    EXPECT_EQ(std::vector<uint8_t>(huffmanTables[t].table, huffmanTables[t].table + bytes.size()),
              bytes)
        << "table " << t;
  }
}

TEST(HuffmanTables, CommittedSourceIsWhatTheGeneratorWritesNow) {
  const std::string committed =
      ReadFile(std::string(KSOUND_SOURCE_DIR) + "/mp3/huffman_tables.cpp");
  ASSERT_FALSE(committed.empty());
  EXPECT_EQ(committed.substr(0, committed.find('\n')), huffman_gen::kGeneratedFirstLine);
  // EXPECT_TRUE on the comparison keeps a mismatch from printing both whole sources.
  EXPECT_TRUE(committed == huffman_gen::GenerateSource())
      << "mp3/huffman_tables.cpp is stale; regenerate it with the command on its first line";
}

}  // namespace ksound
