// Back end of the Layer III decoder: the hybrid filter bank (IMDCT, windows,
// overlap) and the polyphase synthesis to 16-bit PCM, per granule, on random
// spectra that fill every decoded sub-band, with the portable functions and
// then with each kernel set this processor runs (.../avx2). For scale,
// libmpg123 decoding a whole stream is timed per granule when it is
// available.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "mp3/decoder_tables.h"
#include "mp3/dsp_kernels.h"
#include "mp3/hybrid_filter.h"
#include "mp3/spectrum_cell.h"
#include "mp3/synthesis.h"

#if defined(KSOUND_HAVE_MPG123)
#include <mpg123.h>
#endif

namespace ksound {
namespace {

// The MPEG-1 limits: 558 decoded lines in 31 sub-bands.
constexpr int32_t kDecodedLines = 558;
constexpr int32_t kUsedSubbands = 31;

struct BackEnd {
  BackEnd() {
    InitDecoderTables(tables);
    BuildDecoderTables(tables);
    synthesis = SynthesisState{};
    BuildSynthesisCosines(synthesis);
    std::mt19937 random(1);
    std::uniform_real_distribution<float> value(-3000.0f, 3000.0f);
    for (auto& channel : spectra) {
      for (int i = 0; i < kGranuleLines; ++i)
        channel[i].value = i < kDecodedLines ? value(random) : 0.0f;
    }
    for (auto& channel : overlaps) {
      for (int i = 0; i < kGranuleLines; ++i)
        channel[i].value = i < kDecodedLines ? value(random) : 0.0f;
    }
    for (float& x : hybrid) x = 0.0f;
  }

  DecoderTables tables;
  SynthesisState synthesis;
  SpectrumCell spectra[2][kGranuleLines];   // a granule's spectra, kept unchanged
  SpectrumCell overlaps[2][kGranuleLines];  // the previous granule's overlap
  SpectrumCell current[kGranuleLines];      // working slot
  float hybrid[kGranuleLines];
  int16_t pcm[2 * kGranuleLines];
};

// One channel's filter bank for a granule of the given block type. The copy
// of the spectrum into the working slot (2.3 KB) is part of the time.
void BM_HybridTransform(benchmark::State& state) {
  auto b = std::make_unique<BackEnd>();
  const int32_t blockType = static_cast<int32_t>(state.range(0));
  const int32_t longEnd = blockType == 2 ? 0 : kDecodedLines;
  for (auto _ : state) {
    std::memcpy(b->current, b->spectra[0], sizeof b->current);
    const int32_t lines = HybridTransform(b->tables, b->current, b->overlaps[0], blockType, longEnd,
                                          kDecodedLines, kDecodedLines, kUsedSubbands, b->hybrid);
    InvertOddSubbands(b->hybrid, lines);
    benchmark::DoNotOptimize(b->hybrid);
    benchmark::DoNotOptimize(b->current);
  }
  state.counters["per_granule"] = benchmark::Counter(
      1, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_HybridTransform)->Arg(0)->Arg(2)->ArgName("block_type");

// Both channels of a stereo granule through the synthesis.
void BM_SynthesizeGranuleStereo(benchmark::State& state) {
  auto b = std::make_unique<BackEnd>();
  for (int i = 0; i < kGranuleLines; ++i) b->hybrid[i] = b->spectra[0][i].value;
  for (auto _ : state) {
    SynthesizeGranuleStereo(b->synthesis, b->hybrid, b->pcm, 0);
    SynthesizeGranuleStereo(b->synthesis, b->hybrid, b->pcm, 1);
    benchmark::DoNotOptimize(b->pcm);
  }
  state.counters["per_granule"] = benchmark::Counter(
      1, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SynthesizeGranuleStereo);

void BM_SynthesizeGranuleMono(benchmark::State& state) {
  auto b = std::make_unique<BackEnd>();
  for (int i = 0; i < kGranuleLines; ++i) b->hybrid[i] = b->spectra[0][i].value;
  for (auto _ : state) {
    SynthesizeGranuleMono(b->synthesis, b->hybrid, b->pcm);
    benchmark::DoNotOptimize(b->pcm);
  }
  state.counters["per_granule"] = benchmark::Counter(
      1, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SynthesizeGranuleMono);

// The whole back end of a stereo granule of long blocks, as the decoder runs
// it per channel: filter bank, frequency inversion, synthesis.
void BM_BackEndStereoGranule(benchmark::State& state) {
  auto b = std::make_unique<BackEnd>();
  for (auto _ : state) {
    for (int ch = 0; ch < 2; ++ch) {
      std::memcpy(b->current, b->spectra[ch], sizeof b->current);
      const int32_t lines =
          HybridTransform(b->tables, b->current, b->overlaps[ch], 0, kDecodedLines, kDecodedLines,
                          kDecodedLines, kUsedSubbands, b->hybrid);
      InvertOddSubbands(b->hybrid, lines);
      SynthesizeGranuleStereo(b->synthesis, b->hybrid, b->pcm, ch);
    }
    benchmark::DoNotOptimize(b->pcm);
  }
  state.counters["per_granule"] = benchmark::Counter(
      1, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_BackEndStereoGranule);

// The same three through a kernel set: filter bank with frequency
// inversion (long blocks), stereo synthesis, and the back end of a stereo
// granule.
void BM_KernelHybridTransform(benchmark::State& state, DspPath path) {
  const DspKernels& k = DspKernelsFor(path);
  auto b = std::make_unique<BackEnd>();
  for (auto _ : state) {
    std::memcpy(b->current, b->spectra[0], sizeof b->current);
    k.hybridTransform(b->tables, b->current, b->overlaps[0], 0, kDecodedLines, kDecodedLines,
                      kDecodedLines, kUsedSubbands, b->hybrid, 0);
    benchmark::DoNotOptimize(b->hybrid);
    benchmark::DoNotOptimize(b->current);
  }
  state.counters["per_granule"] = benchmark::Counter(
      1, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_KernelSynthesizeStereo(benchmark::State& state, DspPath path) {
  const DspKernels& k = DspKernelsFor(path);
  auto b = std::make_unique<BackEnd>();
  for (int i = 0; i < kGranuleLines; ++i) b->hybrid[i] = b->spectra[0][i].value;
  for (auto _ : state) {
    k.synthesizeStereo(b->synthesis, b->hybrid, b->pcm, 0);
    k.synthesizeStereo(b->synthesis, b->hybrid, b->pcm, 1);
    benchmark::DoNotOptimize(b->pcm);
  }
  state.counters["per_granule"] = benchmark::Counter(
      1, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_KernelBackEndStereo(benchmark::State& state, DspPath path) {
  const DspKernels& k = DspKernelsFor(path);
  auto b = std::make_unique<BackEnd>();
  for (auto _ : state) {
    for (int ch = 0; ch < 2; ++ch) {
      std::memcpy(b->current, b->spectra[ch], sizeof b->current);
      k.hybridTransform(b->tables, b->current, b->overlaps[ch], 0, kDecodedLines, kDecodedLines,
                        kDecodedLines, kUsedSubbands, b->hybrid, 0);
      k.synthesizeStereo(b->synthesis, b->hybrid, b->pcm, ch);
    }
    benchmark::DoNotOptimize(b->pcm);
  }
  state.counters["per_granule"] = benchmark::Counter(
      1, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

[[maybe_unused]] const bool kKernelBenchmarks = [] {
  for (int p = 0; p < kDspPathCount; ++p) {
    const DspPath path = static_cast<DspPath>(p);
    if (!DspPathSupported(path)) continue;
    const std::string name = DspPathName(path);
    benchmark::RegisterBenchmark(("BM_KernelHybridTransform/" + name).c_str(),
                                 BM_KernelHybridTransform, path);
    benchmark::RegisterBenchmark(("BM_KernelSynthesizeStereo/" + name).c_str(),
                                 BM_KernelSynthesizeStereo, path);
    benchmark::RegisterBenchmark(("BM_KernelBackEndStereo/" + name).c_str(), BM_KernelBackEndStereo,
                                 path);
  }
  return true;
}();

#if defined(KSOUND_HAVE_MPG123)
std::vector<unsigned char> ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::vector<unsigned char>(std::istreambuf_iterator<char>(file), {});
}

// libmpg123 decoding a whole stream from memory to 16-bit PCM; the time is
// reported per granule of output (576 samples of every channel).
void BM_Mpg123WholeDecoder(benchmark::State& state, const char* name, int channels) {
  const std::vector<unsigned char> stream = ReadFile(std::string(KSOUND_VECTORS_DIR) + "/" + name);
  if (stream.empty()) {
    state.SkipWithError("conformance stream not found");
    return;
  }
  mpg123_init();
  std::vector<unsigned char> out(1 << 16);
  size_t bytes = 0;
  for (auto _ : state) {
    int error = 0;
    mpg123_handle* handle = mpg123_new(nullptr, &error);
    mpg123_param(handle, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
    mpg123_open_feed(handle);
    mpg123_feed(handle, stream.data(), stream.size());
    bytes = 0;
    for (;;) {
      size_t done = 0;
      const int result = mpg123_read(handle, out.data(), out.size(), &done);
      bytes += done;
      if (result != MPG123_OK && result != MPG123_NEW_FORMAT) break;
    }
    mpg123_delete(handle);
    benchmark::DoNotOptimize(out.data());
  }
  const double granules = static_cast<double>(bytes) / (2.0 * channels * 576);
  state.counters["per_granule"] = benchmark::Counter(
      granules, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK_CAPTURE(BM_Mpg123WholeDecoder, hecommon_stereo_44k, "l3-hecommon.mp3", 2);
BENCHMARK_CAPTURE(BM_Mpg123WholeDecoder, sin1k0db_stereo_44k, "l3-sin1k0db.mp3", 2);
BENCHMARK_CAPTURE(BM_Mpg123WholeDecoder, compl_mono_48k, "l3-compl.mp3", 1);
#endif

}  // namespace
}  // namespace ksound

BENCHMARK_MAIN();
