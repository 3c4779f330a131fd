// Turns the standard's Huffman code tables (mp3/gen/huffman_code_tables.h)
// into the multi-level lookup tables of mp3/huffman.h and writes them out as
// the source mp3/huffman_tables.cpp. Used by the generator program
// (mp3/gen/huffman_gen.cpp) and by the table tests, which compare its output
// with the committed source.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "mp3/gen/huffman_code_tables.h"

namespace ksound {

namespace huffman_gen {

struct Code {
  uint32_t bits;  // right-aligned, first bit most significant
  int length;
  int x;
  int y;
};

// Every code of a pair table, in (x, y) order.
inline std::vector<Code> CodesOf(const huffman_codes::PairCodeTable& table) {
  std::vector<Code> codes;
  for (int x = 0; x < table.xlen; ++x) {
    for (int y = 0; y < table.ylen; ++y) {
      const int i = x * table.ylen + y;
      codes.push_back({table.codes[i], table.lengths[i], x, y});
    }
  }
  return codes;
}

// Width of the top-level lookup table of each pair table; 0 for
// the tables without codes. Tables 16..23 and 24..31 give the width of the
// shared table.
inline int TopWidth(int tableSelect) {
  switch (tableSelect) {
    case 1:
      return 3;
    case 2:
    case 3:
    case 7:
    case 9:
    case 13:
      return 6;
    case 6:
    case 12:
      return 7;
    case 5:
    case 8:
    case 10:
    case 11:
    case 15:
      return 8;
    case 0:
    case 4:
    case 14:
      return 0;
    default:
      return tableSelect < 24 ? 8 : 9;
  }
}

// Kind of each table_select: 0 zeros, 1 one level, 2 several
// levels, 3 several levels with escape.
inline int KindOf(int tableSelect) {
  switch (tableSelect) {
    case 0:
    case 4:
    case 14:
      return 0;
    case 1:
    case 2:
    case 3:
    case 5:
    case 6:
      return 1;
    default:
      return tableSelect < 16 ? 2 : 3;
  }
}

constexpr int kMaxSubTableWidth = 6;

[[noreturn]] inline void Fail(const char* what) {
  std::fprintf(stderr, "huffman table generator: %s\n", what);
  std::abort();
}

// Appends the lookup table of `codes` (suffixes still to decode, each at
// least one bit long) with peek width `width` at the end of `words` (4-byte
// entries, held as 32-bit numbers) and, after it, its sub-tables, depth
// first in entry order. Returns the word index of its header.
inline size_t AppendLevel(const std::vector<Code>& codes, int width, std::vector<uint32_t>& words) {
  const size_t header = words.size();
  const uint32_t entries = 1u << width;
  words.push_back(static_cast<uint32_t>(width) | 0xFF000000u);
  words.resize(header + 1 + entries, 0);
  std::vector<bool> filled(entries, false);

  // Codes that end at this level fill every entry that starts with them.
  for (const Code& c : codes) {
    if (c.length > width) continue;
    const uint32_t first = c.bits << (width - c.length);
    const uint32_t count = 1u << (width - c.length);
    const uint32_t nonzero = (c.x != 0) + (c.y != 0);
    const uint32_t leaf = nonzero | static_cast<uint32_t>(c.x) << 8 |
                          static_cast<uint32_t>(c.y) << 16 | static_cast<uint32_t>(c.length) << 24;
    for (uint32_t e = first; e < first + count; ++e) {
      if (filled[e]) Fail("codes are not prefix-free");
      words[header + 1 + e] = leaf;
      filled[e] = true;
    }
  }
  // Longer codes continue in a sub-table per w-bit prefix.
  for (uint32_t e = 0; e < entries; ++e) {
    std::vector<Code> rest;
    int longest = 0;
    for (const Code& c : codes) {
      if (c.length <= width || (c.bits >> (c.length - width)) != e) continue;
      const int length = c.length - width;
      rest.push_back({c.bits & ((1u << length) - 1u), length, c.x, c.y});
      if (length > longest) longest = length;
    }
    if (rest.empty()) {
      if (!filled[e]) Fail("the code is not complete");
      continue;
    }
    if (filled[e]) Fail("codes are not prefix-free");
    const int subWidth = longest < kMaxSubTableWidth ? longest : kMaxSubTableWidth;
    const size_t sub = AppendLevel(rest, subWidth, words);
    words[header + 1 + e] = static_cast<uint32_t>(sub - header);
    if (words[header + 1 + e] >> 24) Fail("link distance too large");
  }
  return header;
}

// The lookup table of a pair table as bytes (little-endian entries).
inline std::vector<uint8_t> BuildLookupTable(const huffman_codes::PairCodeTable& table,
                                             int topWidth) {
  std::vector<uint32_t> words;
  AppendLevel(CodesOf(table), topWidth, words);
  std::vector<uint8_t> bytes;
  for (uint32_t w : words) {
    for (int b = 0; b < 4; ++b) bytes.push_back(static_cast<uint8_t>(w >> (8 * b)));
  }
  return bytes;
}

// count1TableA: for each 6-bit index, {code length, value} of the code the
// index starts with.
inline std::vector<uint8_t> BuildCount1TableA() {
  std::vector<uint8_t> out(128, 0);
  for (int value = 0; value < 16; ++value) {
    const int length = huffman_codes::kCount1LengthsA[value];
    const uint32_t first = static_cast<uint32_t>(huffman_codes::kCount1CodesA[value])
                           << (6 - length);
    for (uint32_t e = first; e < first + (1u << (6 - length)); ++e) {
      if (out[2 * e] != 0) Fail("count1 table A is not prefix-free");
      out[2 * e] = static_cast<uint8_t>(length);
      out[2 * e + 1] = static_cast<uint8_t>(value);
    }
  }
  for (int e = 0; e < 64; ++e) {
    if (out[2 * e] == 0) Fail("count1 table A is not complete");
  }
  return out;
}

inline const char* kGeneratedFirstLine =
    "// Generated by mp3/gen/huffman_gen.cpp from mp3/gen/huffman_code_tables.h; do not edit. "
    "Regenerate: cmake --build --preset release --target ksound_huffman_gen && "
    "build/release/mp3/ksound_huffman_gen mp3/huffman_tables.cpp";

inline std::string Hex(uint32_t v) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "0x%02x", static_cast<unsigned>(v));
  return buf;
}

// Writes one lookup table as a byte array, a line per level header and four
// entries a line.
inline void AppendArray(std::string& out, const std::string& name,
                        const std::vector<uint8_t>& bytes) {
  out += "alignas(4) const HuffmanLookupTable " + name + "[" + std::to_string(bytes.size()) +
         "] = {\n";
  const size_t words = bytes.size() / 4;
  size_t w = 0;
  while (w < words) {
    // A header, then its entries.
    const int width = bytes[4 * w];
    out += "    // level at word " + std::to_string(w) + ", " + std::to_string(width) + " bits\n";
    out += "    ";
    for (int b = 0; b < 4; ++b) out += Hex(bytes[4 * w + b]) + (b < 3 ? ", " : ",\n");
    const size_t end = w + 1 + (size_t{1} << width);
    for (size_t e = w + 1; e < end; e += 4) {
      out += "    ";
      for (size_t k = e; k < e + 4 && k < end; ++k) {
        for (int b = 0; b < 4; ++b) {
          out += Hex(bytes[4 * k + b]);
          out += (k + 1 < e + 4 && k + 1 < end) || b < 3 ? ", " : ",\n";
        }
      }
    }
    w = end;
  }
  out += "};\n\n";
}

// The whole of mp3/huffman_tables.cpp.
inline std::string GenerateSource() {
  using huffman_codes::kStandardTables;
  std::string out;
  out += kGeneratedFirstLine;
  out += "\n";
  out +=
      "//\n"
      "// The Huffman code tables of ISO/IEC 11172-3 Annex B (table 3-B.7) as the\n"
      "// multi-level lookup tables of mp3/huffman.h: a 4-byte header {w, 0, 0, 0xFF},\n"
      "// then 2^w 4-byte entries; leaf {non-zero count, x, y, bits of this level},\n"
      "// link (byte 3 zero) = distance in 4-byte units from the level's header to\n"
      "// the sub-table's header. Sub-tables follow their parent, depth first.\n"
      "#include \"mp3/huffman.h\"\n\n"
      "namespace ksound {\n\n"
      "namespace {\n\n";
  std::vector<std::string> names(32);
  for (int t = 0; t < 32; ++t) {
    if (KindOf(t) == 0) continue;
    const int shared = t >= 24 ? 24 : t >= 16 ? 16 : t;
    names[t] = "kLookupTable" + std::to_string(shared);
    if (shared != t) continue;
    out += "// Table " + std::to_string(t) +
           (t == 16   ? " (shared by tables 16 to 23)"
            : t == 24 ? " (shared by tables 24 to 31)"
                      : "") +
           ".\n";
    AppendArray(out, names[t], BuildLookupTable(*kStandardTables[t].codes, TopWidth(t)));
  }
  out += "}  // namespace\n\n";
  out += "const HuffmanTableDesc huffmanTables[32] = {\n";
  for (int t = 0; t < 32; ++t) {
    out += "    {" + (names[t].empty() ? std::string("nullptr") : names[t]) + ", " +
           std::to_string(kStandardTables[t].linbits) + ", " + std::to_string(KindOf(t)) +
           "},  // " + std::to_string(t) + "\n";
  }
  out += "};\n\n";
  out += "// {code length, value v*8 + w*4 + x*2 + y} by the next 6 bits.\n";
  out += "const uint8_t count1TableA[64][2] = {\n";
  const std::vector<uint8_t> a = BuildCount1TableA();
  for (int e = 0; e < 64; e += 8) {
    out += "   ";
    for (int k = e; k < e + 8; ++k)
      out += " {" + std::to_string(a[2 * k]) + ", " + std::to_string(a[2 * k + 1]) + "},";
    out += "\n";
  }
  out += "};\n\n";
  out += "}  // namespace ksound\n";
  return out;
}

}  // namespace huffman_gen

}  // namespace ksound
