// Whole-stream decoding: KL3AudioDecoder against libmpg123 on the same files
// in one process, reported as decoded audio seconds per CPU second (the
// counter audio_s_per_cpu_s, Google Benchmark's rate counters divide by CPU
// time) and, at the end, the CPU time of ours over libmpg123's per file and
// over every file (the target is at most 0.8).
//
// Files: the conformance streams that the decoder accepts (l3-he_mode aside:
// there libmpg123 synthesises the second channel of the stereo frames that
// this decoder, set up for one channel, leaves out), and the streams that
// bench/make-corpus.sh generates at build time with sox and lame (in the
// build tree's bench/corpus): a music-like signal for 150 s as MPEG-1
// 44100 Hz joint stereo at 128 kbit/s and stereo at 320 kbit/s, MPEG-2
// 22050 Hz stereo at 64 kbit/s and MPEG 2.5 11025 Hz mono at 32 kbit/s, and
// four 10 s streams of sweeps and noise. More files may be given on the
// command line.
//
// Both decoders work from memory to 16-bit PCM: KL3AudioDecoder frame by
// frame as the music player calls it, with the kernel set Setup chooses
// (the fastest this processor runs; KL3AudioDecoder-portable/... is the
// portable set forced), libmpg123 through its feed interface with its
// default (fastest available) synthesis.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "mp3/frame_header.h"
#include "mp3/kl3_audio_decoder.h"

#if defined(KSOUND_HAVE_MPG123)
#include <mpg123.h>
#endif

namespace {

constexpr const char* kCounter = "audio_s_per_cpu_s";

struct Stream {
  std::string name;
  std::vector<uint8_t> bytes;  // the file, then 2048 zero bytes of read-ahead
  size_t size = 0;             // of the file
  double audioSeconds = 0.0;   // frames the player decodes x samples per frame / rate
};

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), {});
}

// How much audio KL3AudioDecoder makes of the stream: every frame it decodes
// from the first header on, as the player does.
double AudioSeconds(const Stream& s) {
  auto decoder = std::make_unique<KL3AudioDecoder>();
  FrameHeader header{};
  const int32_t length = header.ParseHeader(s.bytes.data());
  if (length <= 0 || decoder->Setup(header, length) != 1) return 0.0;
  OutputFormat format{};
  decoder->GetOutputFormat(format);
  std::vector<int16_t> pcm(2304);
  long frames = 0;
  for (size_t at = 0; at + static_cast<size_t>(length) <= s.size;) {
    DecodeResult result{0, 0};
    decoder->DecodeFrame(result, s.bytes.data() + at, pcm.data());
    if (result.consumed < 1) break;
    at += static_cast<size_t>(result.consumed);
    ++frames;
  }
  return static_cast<double>(frames) * (format.frameSamples / format.channels) / format.sampleRate;
}

bool AddStream(std::vector<Stream>& streams, const std::string& name, const std::string& path) {
  Stream s;
  s.name = name;
  s.bytes = ReadFile(path);
  s.size = s.bytes.size();
  if (s.size < 4) return false;
  s.bytes.resize(s.size + 2048, 0);
  s.audioSeconds = AudioSeconds(s);
  if (s.audioSeconds <= 0.0) return false;
  streams.push_back(std::move(s));
  return true;
}

// The generated streams, where the build made them.
void AddGeneratedStreams(std::vector<Stream>& streams) {
  const std::string dir = KSOUND_BENCH_CORPUS;
  bool missing = false;
  for (const char* name : {"music-44100-joint-128", "music-44100-stereo-320",
                           "music-22050-stereo-64", "music-11025-mono-32", "gen-44100-joint-128",
                           "gen-44100-joint-vbr2", "gen-22050-stereo-64", "gen-48000-mono-96"}) {
    const std::string path = dir + "/" + name + ".mp3";
    if (!std::filesystem::exists(path) || !AddStream(streams, name, path)) missing = true;
  }
  if (missing)
    std::fprintf(stderr, "generated streams missing from %s: build target bench_mp3_corpus\n",
                 dir.c_str());
}

std::vector<Stream>& Streams() {
  static std::vector<Stream> streams;
  return streams;
}

// forced: a kernel set to install after Setup, or null for Setup's choice.
void BM_KL3AudioDecoder(benchmark::State& state, const Stream* s, const DspKernels* forced) {
  auto decoder = std::make_unique<KL3AudioDecoder>();
  std::vector<int16_t> pcm(2304);
  FrameHeader header{};
  const int32_t length = header.ParseHeader(s->bytes.data());
  for (auto _ : state) {
    decoder->Setup(header, length);
    if (forced != nullptr) decoder->dsp = forced;
    for (size_t at = 0; at + static_cast<size_t>(length) <= s->size;) {
      DecodeResult result{0, 0};
      decoder->DecodeFrame(result, s->bytes.data() + at, pcm.data());
      if (result.consumed < 1) break;
      at += static_cast<size_t>(result.consumed);
      benchmark::DoNotOptimize(pcm.data());
    }
    benchmark::ClobberMemory();
  }
  state.counters[kCounter] =
      benchmark::Counter(s->audioSeconds, benchmark::Counter::kIsIterationInvariantRate);
}

#if defined(KSOUND_HAVE_MPG123)
void BM_Mpg123(benchmark::State& state, const Stream* s) {
  mpg123_init();
  int error = 0;
  mpg123_handle* handle = mpg123_new(nullptr, &error);
  mpg123_param(handle, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
  std::vector<unsigned char> out(1 << 16);
  size_t bytes = 0;
  for (auto _ : state) {
    mpg123_open_feed(handle);
    mpg123_feed(handle, s->bytes.data(), s->size);
    bytes = 0;
    for (;;) {
      size_t done = 0;
      const int result = mpg123_read(handle, out.data(), out.size(), &done);
      bytes += done;
      benchmark::DoNotOptimize(out.data());
      if (result != MPG123_OK && result != MPG123_NEW_FORMAT) break;
    }
    mpg123_close(handle);
  }
  mpg123_delete(handle);
  if (bytes == 0) state.SkipWithError("libmpg123 decoded nothing");
  state.counters[kCounter] =
      benchmark::Counter(s->audioSeconds, benchmark::Counter::kIsIterationInvariantRate);
}
#endif

// The console output, and the counters kept for the closing summary.
class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      // With --benchmark_repetitions the median stands for the benchmark.
      const bool aggregate = run.run_type == Run::RT_Aggregate;
      if (aggregate && run.aggregate_name != "median") continue;
      const auto counter = run.counters.find(kCounter);
      if (counter == run.counters.end()) continue;
      const std::string name = run.run_name.str();
      if (aggregate || medians.count(name) == 0) rates[name] = counter->second.value;
      if (aggregate) medians.insert(name);
    }
  }

  std::map<std::string, double> rates;
  std::set<std::string> medians;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  std::vector<Stream>& streams = Streams();
  for (const char* name :
       {"l3-compl", "l3-he_32khz", "l3-he_48khz", "l3-hecommon", "l3-si", "l3-si_block",
        "l3-si_huff", "M2L3_bitrate_16_all", "M2L3_bitrate_22_all", "M2L3_compl24"}) {
    AddStream(streams, name, std::string(KSOUND_VECTORS_DIR) + "/" + name + ".mp3");
  }
  AddGeneratedStreams(streams);
  for (int i = 1; i < argc; ++i) {
    if (!AddStream(streams, std::filesystem::path(argv[i]).stem().string(), argv[i])) {
      std::fprintf(stderr, "%s: not a stream the decoder accepts\n", argv[i]);
    }
  }
  if (streams.empty()) {
    std::fprintf(stderr, "no streams found\n");
    return 1;
  }
  const DspPath chosen = ChooseDspPath();
  std::printf("KL3AudioDecoder runs its %s kernels\n", DspPathName(chosen));
  for (const Stream& s : streams) {
    benchmark::RegisterBenchmark(("KL3AudioDecoder/" + s.name).c_str(), BM_KL3AudioDecoder, &s,
                                 nullptr);
    if (chosen != DspPath::kPortable) {
      benchmark::RegisterBenchmark(("KL3AudioDecoder-portable/" + s.name).c_str(),
                                   BM_KL3AudioDecoder, &s, &DspKernelsFor(DspPath::kPortable));
    }
#if defined(KSOUND_HAVE_MPG123)
    benchmark::RegisterBenchmark(("libmpg123/" + s.name).c_str(), BM_Mpg123, &s);
#endif
  }
  SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);

  // Per file and over all files: our CPU time over libmpg123's for the same
  // audio (the inverse of the ratio of the rates), for Setup's kernels and
  // the portable ones.
  struct Totals {
    double ours = 0.0, portable = 0.0, theirs = 0.0;
  } totals;
  bool complete = true, havePortable = true;
  std::printf("\nCPU time of KL3AudioDecoder / libmpg123 (target at most 0.8)\n");
  std::printf("%-24s %10s %14s %14s %14s %9s %9s\n", "stream", "audio s", "KL3 audio s/s",
              "portable s/s", "mpg123 s/s", "ratio", "portable");
  for (const Stream& s : streams) {
    const auto a = reporter.rates.find("KL3AudioDecoder/" + s.name);
    const auto p = reporter.rates.find(
        (chosen != DspPath::kPortable ? "KL3AudioDecoder-portable/" : "KL3AudioDecoder/") + s.name);
    const auto b = reporter.rates.find("libmpg123/" + s.name);
    if (a == reporter.rates.end() || b == reporter.rates.end() || a->second <= 0 ||
        b->second <= 0) {
      complete = false;
      continue;
    }
    const double portableRate = p != reporter.rates.end() ? p->second : 0.0;
    if (portableRate <= 0) havePortable = false;
    std::printf("%-24s %10.2f %14.1f %14.1f %14.1f %9.2f %9.2f\n", s.name.c_str(), s.audioSeconds,
                a->second, portableRate, b->second, b->second / a->second,
                portableRate > 0 ? b->second / portableRate : 0.0);
    totals.ours += s.audioSeconds / a->second;
    totals.portable += portableRate > 0 ? s.audioSeconds / portableRate : 0.0;
    totals.theirs += s.audioSeconds / b->second;
  }
  if (totals.theirs > 0.0) {
    std::printf("%-24s %10s %14s %14s %14s %9.2f %9.2f\n", "all", "", "", "", "",
                totals.ours / totals.theirs, havePortable ? totals.portable / totals.theirs : 0.0);
    std::printf(
        "KL3AudioDecoder (%s kernels) takes %.2f of libmpg123's CPU time over every file, with the "
        "portable kernels %.2f\n",
        DspPathName(chosen), totals.ours / totals.theirs,
        havePortable ? totals.portable / totals.theirs : 0.0);
  } else if (!complete) {
    std::printf("no ratio: libmpg123 is not available or a benchmark was filtered out\n");
  }
  benchmark::Shutdown();
  return 0;
}
