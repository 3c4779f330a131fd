#include "platform/portable/mixer/filter_tables.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <new>
#include <vector>

namespace ksound_portable {
namespace {

// The pass band reaches 0.9 of the lower Nyquist frequency, the stop band
// starts at it: in cycles per frame of the lower rate.
constexpr double kPassEdge = 0.45;
constexpr double kStopEdge = 0.5;
// Tables beyond 1:1 each serve a span of ratios (lo, hi], hi = lo * 2^(1/48):
// the pass band reaches kPassEdge of the output rate at lo, the stop band
// starts at kStopEdge of it at hi. 48 tables per octave keep the filters'
// transition bands (and so their lengths) within 17% of what one ratio
// alone would need.
constexpr int kTablesPerOctave = 48;
// Up to 25:1: 48 * log2(25) is 222.9.
constexpr int kDownTables = 223;
// Attenuation the filters are designed for, with a margin over the 90 dB
// asked of them for the tabulation and the 16-bit output.
constexpr double kStopBandDecibels = 96.0;
// Positions per source frame of the filters beyond 1:1 at 1:1; they vary
// more slowly along a source frame as the ratio grows and need
// proportionally fewer.
constexpr double kPhasesAtUnity = 128.0;

double BesselI0(double x) {
  double sum = 1.0;
  double term = 1.0;
  for (int k = 1; k < 64 && term > sum * 1e-17; ++k) {
    term *= (x / (2.0 * k)) * (x / (2.0 * k));
    sum += term;
  }
  return sum;
}

struct Design {
  double cutoff;      // cycles per source frame, the middle of the transition
  double transition;  // width of the transition band, cycles per source frame
  double decibels;    // attenuation of the stop band
  uint32_t phases;
  uint32_t taps;  // 0: as many as Kaiser's estimate asks for
};

// Kaiser's estimate of the length of the design, a multiple of 8 (never more
// than the widest table reads).
uint32_t TapsFor(const Design& design) {
  if (design.taps != 0) return design.taps;
  const double length = (design.decibels - 7.95) / (14.36 * design.transition) + 1;
  return std::min((static_cast<uint32_t>(std::ceil(length)) + 7) / 8 * 8,
                  2 * (kMostFramesBefore + 1));
}

FilterTable* Build(const Design& design) {
  const uint32_t taps = TapsFor(design);
  const double beta = 0.1102 * (design.decibels - 8.7);
  const double halfWidth = taps / 2.0;
  const double windowScale = 1.0 / BesselI0(beta);
  auto coefficient = [&](double t) {
    const double x = t / halfWidth;
    if (x <= -1.0 || x >= 1.0) return 0.0;
    const double window = BesselI0(beta * std::sqrt(1.0 - x * x)) * windowScale;
    const double u = 2.0 * design.cutoff * t;
    const double sinc = u == 0.0 ? 1.0 : std::sin(M_PI * u) / (M_PI * u);
    return 2.0 * design.cutoff * sinc * window;
  };
  // Each position's coefficients sum to 1: a constant passes unchanged
  // whatever the phase, so the phase leaves no trace in the output.
  auto rowAt = [&](double fraction, std::vector<double>& row) {
    double sum = 0.0;
    for (uint32_t m = 0; m < taps; ++m) {
      row[m] = coefficient(static_cast<double>(m) - (halfWidth - 1.0) - fraction);
      sum += row[m];
    }
    for (double& value : row) value /= sum;
  };

  const size_t floats = static_cast<size_t>(design.phases) * 2 * taps;
  float* rows = new (std::align_val_t(64), std::nothrow) float[floats];
  FilterTable* table = new (std::nothrow) FilterTable{taps, design.phases, rows};
  if (rows == nullptr || table == nullptr) {
    ::operator delete[](rows, std::align_val_t(64));
    delete table;
    return nullptr;
  }
  try {
    std::vector<double> here(taps);
    std::vector<double> next(taps);
    rowAt(0.0, next);
    for (uint32_t p = 0; p < design.phases; ++p) {
      here.swap(next);
      rowAt(static_cast<double>(p + 1) / design.phases, next);
      float* out = rows + static_cast<size_t>(p) * 2 * taps;
      for (uint32_t m = 0; m < taps; ++m) {
        out[m] = static_cast<float>(here[m]);
        out[taps + m] = static_cast<float>(next[m] - here[m]);
      }
    }
  } catch (const std::bad_alloc&) {
    ::operator delete[](rows, std::align_val_t(64));
    delete table;
    return nullptr;
  }
  return table;
}

// Index j serves the ratios in (2^((j-1)/48), 2^(j/48)].
Design DesignForStepIndex(int index) {
  const double high = std::exp2(static_cast<double>(index) / kTablesPerOctave);
  const double low = std::exp2(static_cast<double>(index - 1) / kTablesPerOctave);
  const double pass = kPassEdge / low;
  const double stop = kStopEdge / high;
  const uint32_t phases = static_cast<uint32_t>(std::max(4.0, std::ceil(kPhasesAtUnity / low)));
  return Design{(pass + stop) / 2, stop - pass, kStopBandDecibels, phases, 0};
}

int IndexForStep(uint64_t step) {
  const double ratio = static_cast<double>(step) / 4294967296.0;
  const int index = static_cast<int>(std::ceil(kTablesPerOctave * std::log2(ratio)));
  return std::min(std::max(index, 1), kDownTables);
}

// Builds once, under one lock for every table; the tables are never freed,
// since voices keep pointers to them.
std::mutex g_building;

const FilterTable* BuiltOnce(std::atomic<FilterTable*>& slot, const Design& design) {
  FilterTable* table = slot.load(std::memory_order_acquire);
  if (table != nullptr) return table;
  std::lock_guard<std::mutex> lock(g_building);
  table = slot.load(std::memory_order_relaxed);
  if (table == nullptr) {
    table = Build(design);
    slot.store(table, std::memory_order_release);
  }
  return table;
}

}  // namespace

const FilterTable* DownsamplingTableForStep(uint64_t step) {
  if (step <= (uint64_t{1} << 32)) return nullptr;
  static std::atomic<FilterTable*> tables[kDownTables + 1] = {};
  const int index = IndexForStep(step);
  return BuiltOnce(tables[index], DesignForStepIndex(index));
}

const FilterTable* OversamplingTable() {
  // Twice the source's rate: the filter of 1:1 at the two phases 0 and 1/2.
  static std::atomic<FilterTable*> table{nullptr};
  return BuiltOnce(table, Design{(kPassEdge + kStopEdge) / 2, kStopEdge - kPassEdge,
                                 kStopBandDecibels, 2, kOversamplingTaps});
}

const FilterTable* OversampledTable() {
  // In frames at twice the source's rate, the content ends at a quarter
  // cycle per frame (a half of the source's), and its images start at three
  // quarters: the band passes to kPassEdge / 2, the images are stopped from
  // 1 - kStopEdge / 2 on.
  static std::atomic<FilterTable*> table{nullptr};
  constexpr double kPass = kPassEdge / 2;
  constexpr double kStop = 1.0 - kStopEdge / 2;
  return BuiltOnce(table, Design{(kPass + kStop) / 2, kStop - kPass, 100.0, 128, kOversampledTaps});
}

}  // namespace ksound_portable
