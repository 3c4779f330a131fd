#include "platform/portable/mixer/filter_tables.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <new>
#include <vector>

namespace ksound_portable {
namespace {

// Tables beyond 1:1 each serve a span of ratios (lo, lo * kRatioStep]: the
// pass band reaches 0.8 of the output's Nyquist frequency at lo, the stop
// band starts at it at lo * kRatioStep. 24 tables per octave keep the
// filters' transition bands (and so their lengths) within 12% of what one
// ratio alone would need.
constexpr int kTablesPerOctave = 24;
constexpr int kDownTables = kTablesPerOctave * kFilteredOctaves;
// Attenuation the filters are designed for, with a margin over the 80 dB
// asked of them for the tabulation and the 16-bit output.
constexpr double kStopBandDecibels = 86.0;
// Positions per source frame at 1:1; wider filters vary more slowly along a
// source frame and need proportionally fewer.
constexpr double kPhasesAtUnity = 256.0;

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
  uint32_t phases;
};

// Index 0 serves every ratio up to 1:1; index j > 0 the ratios in
// (2^((j-1)/24), 2^(j/24)].
Design DesignFor(int index) {
  if (index == 0) return Design{0.45, 0.1, static_cast<uint32_t>(kPhasesAtUnity)};
  const double high = std::exp2(static_cast<double>(index) / kTablesPerOctave);
  const double low = std::exp2(static_cast<double>(index - 1) / kTablesPerOctave);
  const double pass = 0.4 / low;
  const double stop = 0.5 / high;
  const uint32_t phases = static_cast<uint32_t>(std::max(16.0, std::ceil(kPhasesAtUnity / low)));
  return Design{(pass + stop) / 2, stop - pass, phases};
}

FilterTable* Build(int index) {
  const Design design = DesignFor(index);
  // Kaiser's estimates of the length and shape for the attenuation.
  const double length = (kStopBandDecibels - 7.95) / (14.36 * design.transition) + 1;
  // (56 for ratios up to 1:1, which the loops know in advance; never more
  // than a voice keeps frames for.)
  const uint32_t taps =
      index == 0
          ? kUnityTaps
          : std::min((static_cast<uint32_t>(std::ceil(length)) + 7) / 8 * 8, 2 * kMostFramesBefore);
  const double beta = 0.1102 * (kStopBandDecibels - 8.7);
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
  return table;
}

int IndexForStep(uint64_t step) {
  if (step <= (uint64_t{1} << 32)) return 0;
  const double ratio = static_cast<double>(step) / 4294967296.0;
  const int index = static_cast<int>(std::ceil(kTablesPerOctave * std::log2(ratio)));
  return std::min(std::max(index, 1), kDownTables);
}

}  // namespace

const FilterTable* FilterTableForStep(uint64_t step) {
  // Tables are never freed: voices keep pointers to them.
  static std::atomic<FilterTable*> tables[kDownTables + 1] = {};
  static std::mutex building;
  std::atomic<FilterTable*>& slot = tables[IndexForStep(step)];
  FilterTable* table = slot.load(std::memory_order_acquire);
  if (table != nullptr) return table;
  std::lock_guard<std::mutex> lock(building);
  table = slot.load(std::memory_order_relaxed);
  if (table == nullptr) {
    table = Build(IndexForStep(step));
    slot.store(table, std::memory_order_release);
  }
  return table;
}

}  // namespace ksound_portable
