// What it costs to start a track: the music player opens the file and sets
// its decoder up on the game's thread (Open), and its worker decodes the
// first half of the stream buffer before the buffer starts (FirstHalf: about
// a second of PCM, 39 frames of 44100 Hz stereo). Both on the generated
// music streams of bench/make-corpus.sh, read from memory, with each kernel
// set this processor runs. The time per iteration is the figure; the
// counters give the PCM decoded.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "mp3/dsp_kernels.h"
#include "music/mp3_stream.h"

namespace ksound {
namespace {

std::vector<uint8_t> CorpusFile(const std::string& name) {
  std::ifstream in(std::string(KSOUND_BENCH_CORPUS) + "/" + name, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
}

// The stream buffer's half for the stream's format, as the player sizes it:
// whole 4608-byte blocks holding at least a second.
uint32_t HalfBytes(const Mp3Format& format) {
  const uint32_t perSecond = static_cast<uint32_t>(format.sampleRate * format.channels * 2);
  return (perSecond + 4607) / 4608 * 4608;
}

void Open(benchmark::State& state, const std::string& name) {
  const std::vector<uint8_t> file = CorpusFile(name);
  if (file.empty()) {
    state.SkipWithError(("no " + name + " (bench/make-corpus.sh makes it)").c_str());
    return;
  }
  Mp3Stream stream;
  for (auto _ : state) {
    Mp3MemorySource source(file.data(), file.size());
    if (stream.Open(source) != Mp3Refusal::kNone) {
      state.SkipWithError("the stream does not open");
      return;
    }
    benchmark::DoNotOptimize(stream.Reader().Format());
  }
}

void FirstHalf(benchmark::State& state, const std::string& name, DspPath path) {
  if (!DspPathSupported(path)) {
    state.SkipWithError("this processor does not run these kernels");
    return;
  }
  const std::vector<uint8_t> file = CorpusFile(name);
  if (file.empty()) {
    state.SkipWithError(("no " + name + " (bench/make-corpus.sh makes it)").c_str());
    return;
  }
  Mp3Stream stream;
  std::vector<uint8_t> half;
  uint64_t bytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Mp3MemorySource source(file.data(), file.size());
    if (stream.Open(source) != Mp3Refusal::kNone) {
      state.SkipWithError("the stream does not open");
      return;
    }
    stream.Decoder()->dsp = &DspKernelsFor(path);
    half.resize(HalfBytes(stream.Reader().Format()));
    state.ResumeTiming();
    const uint32_t got = stream.ReadPcm(half.data(), static_cast<uint32_t>(half.size()));
    benchmark::DoNotOptimize(half.data());
    bytes += got;
  }
  state.counters["pcm_bytes"] =
      benchmark::Counter(static_cast<double>(bytes), benchmark::Counter::kAvgIterations);
}

const char* const kStreams[] = {"music-44100-joint-128.mp3", "music-44100-stereo-320.mp3",
                                "music-22050-stereo-64.mp3"};

int Register() {
  for (const char* name : kStreams) {
    benchmark::RegisterBenchmark((std::string("Open/") + name).c_str(), Open, name)
        ->Unit(benchmark::kMicrosecond);
    for (int i = 0; i < kDspPathCount; ++i) {
      const DspPath path = static_cast<DspPath>(i);
      benchmark::RegisterBenchmark(
          (std::string("FirstHalf/") + name + "/" + DspPathName(path)).c_str(), FirstHalf, name,
          path)
          ->Unit(benchmark::kMillisecond);
    }
  }
  return 0;
}

const int g_registered = Register();

}  // namespace
}  // namespace ksound

BENCHMARK_MAIN();
