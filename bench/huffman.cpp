// Huffman stage of the Layer III decoder: big-value regions of
// each table kind and count1 regions, on synthetic granules whose values
// follow the roughly geometric distribution of real spectra.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "mp3/bit_reader.h"
#include "mp3/gen/huffman_code_tables.h"
#include "mp3/huffman.h"
#include "mp3/spectrum_cell.h"

namespace ksound {
namespace {

using huffman_codes::kStandardTables;

class Writer {
 public:
  void Put(uint32_t value, int n) {
    for (int i = n - 1; i >= 0; --i) {
      if (bits_ % 8 == 0) bytes_.push_back(0);
      if ((value >> i) & 1u) bytes_.back() |= static_cast<uint8_t>(0x80u >> (bits_ % 8));
      ++bits_;
    }
  }
  // The bits, then zeros as far as the decoders may read past a limit at
  // the end (Limit).
  std::vector<uint8_t> Bytes() const {
    std::vector<uint8_t> b = bytes_;
    b.resize(b.size() + 8 + kHuffmanReadableBeyondLimit, 0);
    return b;
  }

 private:
  std::vector<uint8_t> bytes_;
  size_t bits_ = 0;
};

// The limit of a reader over Writer::Bytes(): before the zeros it may read.
const uint8_t* Limit(const std::vector<uint8_t>& bytes) {
  return bytes.data() + bytes.size() - kHuffmanReadableBeyondLimit;
}

// A magnitude with P(v) falling by half per step, capped by the table.
int Magnitude(std::mt19937& rng, int xlen, int linbits) {
  int v = 0;
  while (v < xlen - 1 && (rng() & 1)) ++v;
  if (linbits && v == 15) v += static_cast<int>(rng() % (1u << (linbits < 6 ? linbits : 6)));
  return v;
}

struct Region {
  std::vector<uint8_t> bytes;
  int lines;
};

Region MakeBigValues(int table, int lines, uint32_t seed) {
  std::mt19937 rng(seed);
  const huffman_codes::StandardTable& t = kStandardTables[table];
  Writer w;
  for (int i = 0; i < lines / 2; ++i) {
    int v[2];
    for (int& k : v) k = Magnitude(rng, t.codes->xlen, t.linbits);
    const int cx = v[0] > 15 ? 15 : v[0];
    const int cy = v[1] > 15 ? 15 : v[1];
    const int idx = cx * t.codes->ylen + cy;
    w.Put(t.codes->codes[idx], t.codes->lengths[idx]);
    if (t.linbits && cx == 15) w.Put(static_cast<uint32_t>(v[0] - 15), t.linbits);
    if (v[0]) w.Put(rng() & 1, 1);
    if (t.linbits && cy == 15) w.Put(static_cast<uint32_t>(v[1] - 15), t.linbits);
    if (v[1]) w.Put(rng() & 1, 1);
  }
  return {w.Bytes(), lines};
}

void BM_BigValues(benchmark::State& state) {
  const int table = static_cast<int>(state.range(0));
  const Region region = MakeBigValues(table, 576, 42);
  std::vector<SpectrumCell> cells(576);
  for (auto _ : state) {
    BitReader r{};
    r.Position(region.bytes.data());
    r.limit = Limit(region.bytes);
    DecodeBigValues(table, r, cells.data(), region.lines);
    benchmark::DoNotOptimize(cells.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * region.lines);
}
BENCHMARK(BM_BigValues)->Arg(1)->Arg(5)->Arg(7)->Arg(13)->Arg(15)->Arg(16)->Arg(24)->Arg(31);

void BM_Count1(benchmark::State& state) {
  const int select = static_cast<int>(state.range(0));
  std::mt19937 rng(7);
  Writer w;
  int bits = 0;
  for (int q = 0; q < 144; ++q) {
    int value = 0;
    for (int k = 0; k < 4; ++k) value = value << 1 | ((rng() % 4) == 0);
    if (select == 0) {
      w.Put(huffman_codes::kCount1CodesA[value], huffman_codes::kCount1LengthsA[value]);
      bits += huffman_codes::kCount1LengthsA[value];
    } else {
      w.Put(static_cast<uint32_t>(15 - value), 4);
      bits += 4;
    }
    for (int k = 0; k < 4; ++k) {
      if ((value >> k) & 1) {
        w.Put(rng() & 1, 1);
        ++bits;
      }
    }
  }
  const std::vector<uint8_t> bytes = w.Bytes();
  std::vector<SpectrumCell> cells(576);
  for (auto _ : state) {
    BitReader r{};
    r.Position(bytes.data());
    r.limit = Limit(bytes);
    benchmark::DoNotOptimize(DecodeCount1(r, cells.data(), 576, bits, select));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * 576);
}
BENCHMARK(BM_Count1)->Arg(0)->Arg(1);

// A granule-channel as encoders lay it out: table 15 up to line 36, 24 up to
// 288, 7 up to 400, then count1 table A.
void BM_Granule(benchmark::State& state) {
  const Region a = MakeBigValues(15, 36, 1);
  const Region b = MakeBigValues(24, 252, 2);
  const Region c = MakeBigValues(7, 112, 3);
  std::vector<SpectrumCell> cells(576);
  for (auto _ : state) {
    for (const Region* region : {&a, &b, &c}) {
      BitReader r{};
      r.Position(region->bytes.data());
      r.limit = Limit(region->bytes);
      DecodeBigValues(region == &a ? 15 : region == &b ? 24 : 7, r, cells.data(), region->lines);
    }
    benchmark::DoNotOptimize(cells.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * 400);
}
BENCHMARK(BM_Granule);

}  // namespace
}  // namespace ksound

BENCHMARK_MAIN();
