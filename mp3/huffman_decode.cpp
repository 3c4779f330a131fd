// Huffman decoding of the big-value pairs and the count1 quadruples of a
// granule-channel.
//
// Both decoders work on a copy of the reader's fields held in locals and
// write it back when they return. Inside, the accumulator keeps stale bits
// above bitsHeld (they are masked off when peeking and when writing back),
// which saves the mask on every consume; loading, the refill thresholds and
// the readPointer they produce are exactly those of the BitReader.
#include <cstddef>
#include <cstdint>

#include "mp3/huffman.h"

namespace ksound {

namespace {

// The decoders read whole words ahead of the bits they take (the 64-bit
// window of the pairs, the 4-byte refill of the quadruples); the reader's
// source is readable far enough past its limit (kHuffmanReadableBeyondLimit)
// for every such read up to the pair or quadruple after which they stop.
// The bits taken, and readPointer, are exactly those of the byte-by-byte
// BitReader, whose refill keeps only the bytes it needs.
static_assert(kHuffmanReadableBeyondLimit >= 24, "a pair or quadruple started at the limit");

inline uint32_t LoadBigEndian32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
         static_cast<uint32_t>(p[2]) << 8 | static_cast<uint32_t>(p[3]);
}

struct LocalBits {
  uint32_t acc;
  int32_t bits;
  const uint8_t* p;

  explicit LocalBits(const BitReader& r) : acc(r.accumulator), bits(r.bitsHeld), p(r.readPointer) {}

  void StoreTo(BitReader& r) const {
    r.accumulator = bits >= 32 ? acc : acc & ((1u << bits) - 1u);
    r.bitsHeld = bits;
    r.readPointer = p;
  }

  // BitReader::Refill (whole bytes until more than 24 bits are held) in one
  // load: bits <= 24, and four bytes readable at p.
  void RefillWide() {
    const uint32_t k = static_cast<uint32_t>(32 - bits) >> 3;  // 1..4 bytes
    acc = static_cast<uint32_t>((static_cast<uint64_t>(acc) << (8 * k)) |
                                (static_cast<uint64_t>(LoadBigEndian32(p)) >> (32 - 8 * k)));
    bits += static_cast<int32_t>(8 * k);
    p += k;
  }

  // Refill when fewer than `threshold` bits are held.
  void RefillBelow(int32_t threshold) {
    if (bits < threshold) RefillWide();
  }

  // The next n bits (n <= bits), not consumed.
  uint32_t Peek(int n, uint32_t mask) const { return (acc >> (bits - n)) & mask; }
};

inline uint64_t LoadBigEndian64(const uint8_t* p) {
  return static_cast<uint64_t>(LoadBigEndian32(p)) << 32 | LoadBigEndian32(p + 4);
}

// The reader of the fast path, used only while every byte it may read lies
// below the limit: the stream's next bits in a 64-bit window, left-aligned
// and refilled without branches once per pair, and beside it the exact
// BitReader state (bitsHeld, readPointer) kept as numbers. The window always
// reaches at least as far as readPointer, so the accumulator can be rebuilt
// from it when the fast path ends.
struct WindowBits {
  uint64_t win;  // the next `avail` bits, first bit in bit 63; zeros below
  int32_t avail;
  const uint8_t* q;  // next byte to enter the window
  int32_t bits;      // BitReader::bitsHeld
  const uint8_t* p;  // BitReader::readPointer

  explicit WindowBits(const LocalBits& in)
      : win(in.bits == 0
                ? 0
                : static_cast<uint64_t>(in.bits >= 32 ? in.acc : in.acc & ((1u << in.bits) - 1u))
                      << (64 - in.bits)),
        avail(in.bits),
        q(in.p),
        bits(in.bits),
        p(in.p) {}

  void StoreTo(LocalBits& in) const {
    in.acc = bits == 0 ? 0u : static_cast<uint32_t>(win >> (64 - bits));
    in.bits = bits;
    in.p = p;
  }

  // Tops the window up to 56..63 bits with the 8 bytes at q.
  void Fill() {
    win |= LoadBigEndian64(q) >> avail;
    q += (63 - avail) >> 3;
    avail |= 56;
  }

  // The BitReader's refill rule, on the numbers only.
  void RefillBelow(int32_t threshold) {
    const uint32_t k = bits < threshold ? static_cast<uint32_t>(32 - bits) >> 3 : 0u;
    bits += static_cast<int32_t>(8 * k);
    p += k;
  }

  uint32_t Peek(int n) const { return static_cast<uint32_t>(win >> (64 - n)); }

  void Consume(int n) {
    win <<= n;
    avail -= n;
    bits -= n;
  }

  uint32_t TakeBitIf(uint32_t take) {
    const uint32_t s = static_cast<uint32_t>(win >> 63) & take;
    Consume(static_cast<int>(take));
    return s;
  }

  uint32_t ReadLinbits(int n) {
    RefillBelow(n + 2);
    const uint32_t v = Peek(n);
    Consume(n);
    return v;
  }
};

inline uint32_t LoadEntry(const HuffmanLookupTable* table, uint32_t index) {
  const uint8_t* e = table + 4 + 4 * index;
  return static_cast<uint32_t>(e[0]) | static_cast<uint32_t>(e[1]) << 8 |
         static_cast<uint32_t>(e[2]) << 16 | static_cast<uint32_t>(e[3]) << 24;
}

// magnitude with the sign bit applied: s 1 makes it negative.
inline int32_t Signed(uint32_t magnitude, uint32_t s) {
  return static_cast<int32_t>((magnitude ^ (0u - s)) + s);
}

constexpr int32_t kBigValueRefill = 11;

// Per table, a lookup of the next top-level width + 2 bits that decodes a
// pair whose code ends in the top level together with its sign bits: byte 0
// and 1 the signed x and y, byte 2 the bits taken (code and signs); 0 where
// the code needs a sub-table or an escape value follows (x or y 15 in a
// table with linbits). Built once, on first use; tables sharing their code
// table share it.
struct QuickPairTables {
  const uint32_t* table[32];
  int32_t width[32];
  uint32_t storage[10528];
  uint32_t none[2048];  // all zero: every lookup goes the long way
};

uint32_t QuickEntryFor(const HuffmanLookupTable* top, int kind, uint32_t window, int windowBits) {
  const int topWidth = top[0];
  const uint32_t entry = LoadEntry(top, window >> (windowBits - topWidth));
  const uint32_t codeBits = entry >> 24;
  if (codeBits == 0) return 0;
  const uint32_t x = (entry >> 8) & 0xFF;
  const uint32_t y = (entry >> 16) & 0xFF;
  if (kind == 3 && (x == 15 || y == 15)) return 0;
  uint32_t used = codeBits;
  const auto signedNext = [&](uint32_t magnitude) {
    if (magnitude == 0) return 0u;
    const uint32_t sign = (window >> (windowBits - 1 - static_cast<int>(used))) & 1u;
    ++used;
    return static_cast<uint32_t>(Signed(magnitude, sign)) & 0xFFu;
  };
  const uint32_t sx = signedNext(x);
  const uint32_t sy = signedNext(y);
  return sx | sy << 8 | used << 16;
}

const QuickPairTables& QuickPairLookup() {
  static const QuickPairTables tables = [] {
    QuickPairTables t{};
    size_t used = 0;
    for (int i = 0; i < 32; ++i) {
      const HuffmanTableDesc& desc = huffmanTables[i];
      if (desc.kind == 0 || desc.table == nullptr) continue;
      const int windowBits = desc.table[0] + 2;
      t.width[i] = windowBits;
      for (int j = 0; j < i; ++j) {
        if (huffmanTables[j].table == desc.table && huffmanTables[j].kind == desc.kind)
          t.table[i] = t.table[j];
      }
      if (t.table[i] != nullptr) continue;
      const size_t entries = size_t{1} << windowBits;
      if (used + entries > sizeof t.storage / sizeof t.storage[0]) {
        t.table[i] = t.none;  // no room (the storage is sized for all): never quick
        continue;
      }
      uint32_t* out = t.storage + used;
      for (uint32_t w = 0; w < entries; ++w)
        out[w] = QuickEntryFor(desc.table, desc.kind, w, windowBits);
      t.table[i] = out;
      used += entries;
    }
    return t;
  }();
  return tables;
}

// One pair of the kinds 1 (one level), 2 (several levels) and 3 (several
// levels with escape) into cells[0], cells[1].
template <int Kind>
inline void DecodePair(const HuffmanLookupTable* top, int topWidth, const uint32_t* quick,
                       int quickWidth, int linbits, WindowBits& in, SpectrumCell* cells) {
  in.Fill();
  in.RefillBelow(kBigValueRefill);
  // At least 11 bits are held now, as many as a quick lookup reads; code and
  // signs are taken with no refill between them.
  const uint32_t q = quick[in.Peek(quickWidth)];
  if (__builtin_expect(q != 0, 1)) {
    in.Consume(static_cast<int>(q >> 16));
    cells[0].quantised = static_cast<int8_t>(q & 0xFF);
    cells[1].quantised = static_cast<int8_t>((q >> 8) & 0xFF);
    return;
  }
  uint32_t entry = LoadEntry(top, in.Peek(topWidth));
  if (Kind != 1) {
    const HuffmanLookupTable* table = top;
    int width = topWidth;
    while ((entry >> 24) == 0) {
      in.Consume(width);
      table += 4 * entry;
      width = table[0];
      in.RefillBelow(kBigValueRefill);
      entry = LoadEntry(table, in.Peek(width));
    }
  }
  in.Consume(static_cast<int>(entry >> 24));
  uint32_t x = (entry >> 8) & 0xFF;
  uint32_t y = (entry >> 16) & 0xFF;
  if (Kind == 3) {
    if (x == 15) x += in.ReadLinbits(linbits);
    cells[0].quantised = Signed(x, in.TakeBitIf(x != 0));
    if (y == 15) y += in.ReadLinbits(linbits);
    cells[1].quantised = Signed(y, in.TakeBitIf(y != 0));
  } else {
    cells[0].quantised = Signed(x, in.TakeBitIf(x != 0));
    cells[1].quantised = Signed(y, in.TakeBitIf(y != 0));
  }
}

template <int Kind>
void DecodePairs(const HuffmanLookupTable* top, const uint32_t* quick, int quickWidth, int linbits,
                 BitReader& reader, SpectrumCell* cells, int pairs) {
  LocalBits in(reader);
  const uint8_t* const limit = reader.limit;
  const int topWidth = top[0];
  SpectrumCell* const end = cells + 2 * pairs;
  WindowBits window(in);
  do {
    DecodePair<Kind>(top, topWidth, quick, quickWidth, linbits, window, cells);
    cells += 2;
  } while (cells != end && window.p <= limit);
  window.StoreTo(in);
  in.StoreTo(reader);
}

}  // namespace

void DecodeBigValues(int tableIndex, BitReader& reader, SpectrumCell* cells, int lineCount) {
  const int pairs = lineCount / 2;
  if (pairs <= 0) return;
  const HuffmanTableDesc& desc = huffmanTables[tableIndex];
  const QuickPairTables& quick = QuickPairLookup();
  const uint32_t* q = quick.table[tableIndex];
  const int qw = quick.width[tableIndex];
  switch (desc.kind) {
    case 1:
      DecodePairs<1>(desc.table, q, qw, 0, reader, cells, pairs);
      break;
    case 2:
      DecodePairs<2>(desc.table, q, qw, 0, reader, cells, pairs);
      break;
    case 3:
      DecodePairs<3>(desc.table, q, qw, desc.linbits, reader, cells, pairs);
      break;
    default:
      for (int i = 0; i < 2 * pairs; ++i) cells[i].quantised = 0;
      break;
  }
}

namespace {

// A quadruple with its sign bits, decoded by one lookup of the next bits:
// the four signed values v, w, x, y, the bits taken (code and signs) and the
// magnitude pattern v*8 + w*4 + x*2 + y.
struct Count1Entry {
  int8_t values[4];
  uint8_t bits;
  uint8_t pattern;
};

// By the next 10 bits (table A: a code of up to 6 bits and up to 4 signs)
// and the next 8 (table B: 4 bits, the complement of the pattern, and the
// signs).
struct Count1Tables {
  Count1Entry a[1024];
  Count1Entry b[256];
};

Count1Entry EntryFor(uint32_t pattern, uint32_t codeBits, uint32_t window, int windowBits) {
  Count1Entry e{};
  e.pattern = static_cast<uint8_t>(pattern);
  uint32_t used = codeBits;
  for (int i = 0; i < 4; ++i) {
    const int32_t magnitude = static_cast<int32_t>((pattern >> (3 - i)) & 1u);
    int32_t value = magnitude;
    if (magnitude != 0) {
      const uint32_t sign = (window >> (windowBits - 1 - static_cast<int>(used))) & 1u;
      ++used;
      value = sign ? -1 : 1;
    }
    e.values[i] = static_cast<int8_t>(value);
  }
  e.bits = static_cast<uint8_t>(used);
  return e;
}

const Count1Tables& Count1Lookup() {
  static const Count1Tables tables = [] {
    Count1Tables t{};
    for (uint32_t w = 0; w < 1024; ++w) {
      const uint8_t* code = count1TableA[w >> 4];
      t.a[w] = EntryFor(code[1], code[0], w, 10);
    }
    for (uint32_t w = 0; w < 256; ++w) t.b[w] = EntryFor((w >> 4) ^ 15u, 4, w, 8);
    return t;
  }();
  return tables;
}

inline void StoreQuad(SpectrumCell* cells, const Count1Entry& e) {
  for (int i = 0; i < 4; ++i) cells[i].quantised = e.values[i];
}

}  // namespace

int32_t DecodeCount1(BitReader& reader, SpectrumCell* cells, int linesAvailable, int bitsLeft,
                     int count1TableSelect) {
  const int quads = linesAvailable / 4;
  const uint8_t* const limit = reader.limit;
  const Count1Tables& lookup = Count1Lookup();
  LocalBits in(reader);
  int32_t last = -1;
  uint32_t lastValue = 15;
  int done = 0;

  // Table B takes its 4 code bits whenever 4 are left, table A its code
  // whenever any bit is; a quadruple whose signs run past the budget is
  // cleared below.
  const bool tableB = count1TableSelect != 0;
  const Count1Entry* table = tableB ? lookup.b : lookup.a;
  const int windowBits = tableB ? 8 : 10;
  const uint32_t windowMask = (1u << windowBits) - 1u;
  const int32_t minimumBits = tableB ? 4 : 1;
  while (done < quads && bitsLeft >= minimumBits) {
    in.RefillBelow(windowBits);
    const Count1Entry& e = table[in.Peek(windowBits, windowMask)];
    in.bits -= e.bits;
    bitsLeft -= e.bits;
    if (e.pattern != 0) {
      last = done;
      lastValue = e.pattern;
    }
    StoreQuad(cells + 4 * done, e);
    ++done;
    if (in.p > limit) break;
  }
  in.StoreTo(reader);

  if (bitsLeft < 0 && done > 0) {
    SpectrumCell* q = cells + 4 * (done - 1);
    q[0].quantised = q[1].quantised = q[2].quantised = q[3].quantised = 0;
  }
  if (last < 0) return 0;
  return 4 * last + ((lastValue & 3u) != 0 ? 4 : 2);
}

}  // namespace ksound
