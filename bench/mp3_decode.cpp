// Whole-stream decoding: KL3AudioDecoder against libmpg123 on the same files
// in one process. The benchmarks report decoded audio seconds per CPU
// second (the counter audio_s_per_cpu_s, Google Benchmark's rate counters
// divide by CPU time); the table at the end gives the CPU time of ours over
// libmpg123's per file and over every file (the target is at most 0.8),
// measured in paired rounds that time both decoders back to back.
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
// default (fastest available) synthesis, and in the table also with its SSE
// one for the portable set.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "mp3/frame_header.h"
#include "mp3/kl3_audio_decoder.h"

#if defined(KSOUND_HAVE_MPG123)
#include <mpg123.h>
#endif

namespace ksound {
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

// KL3AudioDecoder through a whole stream, frame by frame as the player calls
// it. forced: a kernel set to install after Setup, or null for Setup's choice.
class OursOnce {
 public:
  OursOnce(const Stream& s, const DspKernels* forced)
      : stream(s), forced(forced), decoder(std::make_unique<KL3AudioDecoder>()), pcm(2304) {
    length = header.ParseHeader(s.bytes.data());
  }
  void operator()() {
    decoder->Setup(header, length);
    if (forced != nullptr) decoder->dsp = forced;
    for (size_t at = 0; at + static_cast<size_t>(length) <= stream.size;) {
      DecodeResult result{0, 0};
      decoder->DecodeFrame(result, stream.bytes.data() + at, pcm.data());
      if (result.consumed < 1) break;
      at += static_cast<size_t>(result.consumed);
      benchmark::DoNotOptimize(pcm.data());
    }
    benchmark::ClobberMemory();
  }

 private:
  const Stream& stream;
  const DspKernels* forced;
  std::unique_ptr<KL3AudioDecoder> decoder;
  std::vector<int16_t> pcm;
  FrameHeader header{};
  int32_t length = 0;
};

void BM_KL3AudioDecoder(benchmark::State& state, const Stream* s, const DspKernels* forced) {
  OursOnce decode(*s, forced);
  for (auto _ : state) decode();
  state.counters[kCounter] =
      benchmark::Counter(s->audioSeconds, benchmark::Counter::kIsIterationInvariantRate);
}

#if defined(KSOUND_HAVE_MPG123)
// libmpg123 through a whole stream with its feed interface; decoderName is
// one of its synthesis decoders, or null for its default (the fastest this
// processor runs).
class Mpg123Once {
 public:
  Mpg123Once(const Stream& s, const char* decoderName) : stream(s), out(1 << 16) {
    mpg123_init();
    int error = 0;
    handle = mpg123_new(decoderName, &error);
    if (handle != nullptr) mpg123_param(handle, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
  }
  ~Mpg123Once() { mpg123_delete(handle); }
  Mpg123Once(const Mpg123Once&) = delete;
  Mpg123Once& operator=(const Mpg123Once&) = delete;
  bool Ready() const { return handle != nullptr; }
  // Bytes of PCM made.
  size_t operator()() {
    mpg123_open_feed(handle);
    mpg123_feed(handle, stream.bytes.data(), stream.size);
    size_t bytes = 0;
    for (;;) {
      size_t done = 0;
      const int result = mpg123_read(handle, out.data(), out.size(), &done);
      bytes += done;
      benchmark::DoNotOptimize(out.data());
      if (result != MPG123_OK && result != MPG123_NEW_FORMAT) break;
    }
    mpg123_close(handle);
    return bytes;
  }

 private:
  const Stream& stream;
  mpg123_handle* handle = nullptr;
  std::vector<unsigned char> out;
};

void BM_Mpg123(benchmark::State& state, const Stream* s) {
  Mpg123Once decode(*s, nullptr);
  size_t bytes = 0;
  for (auto _ : state) bytes = decode();
  if (bytes == 0) state.SkipWithError("libmpg123 decoded nothing");
  state.counters[kCounter] =
      benchmark::Counter(s->audioSeconds, benchmark::Counter::kIsIterationInvariantRate);
}

// The ratio printed at the end is measured apart from the benchmarks above,
// in pairs: each round times both decoders back to back on the same stream
// (in turns, ours first in even rounds), so a change of clock rate or of the
// machine's load between the two benchmarks of a stream does not enter it.
double CpuSeconds() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

template <typename Decode>
double TimePasses(Decode& decode, int passes) {
  const double start = CpuSeconds();
  for (int i = 0; i < passes; ++i) decode();
  return CpuSeconds() - start;
}

struct Paired {
  double ours = 0.0;    // median CPU seconds of one pass
  double theirs = 0.0;  // the same for libmpg123
  double ratio = 0.0;   // median of the rounds' ratios
};

template <typename Ours, typename Theirs>
Paired MeasurePaired(Ours& ours, Theirs& theirs, int rounds) {
  ours();  // warm the caches and any first-use tables
  theirs();
  // Passes per timing: enough for about 20 ms, so that the clock's
  // resolution does not matter.
  const double one = std::max(TimePasses(ours, 1), 1e-6);
  const int passes = std::max(1, static_cast<int>(0.02 / one));
  std::vector<double> a, b, ratios;
  for (int r = 0; r < rounds; ++r) {
    double x, y;
    if (r % 2 == 0) {
      x = TimePasses(ours, passes);
      y = TimePasses(theirs, passes);
    } else {
      y = TimePasses(theirs, passes);
      x = TimePasses(ours, passes);
    }
    a.push_back(x / passes);
    b.push_back(y / passes);
    ratios.push_back(y > 0 ? x / y : 0.0);
  }
  const auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  return Paired{median(a), median(b), median(ratios)};
}
#endif

int RunBenchmarks(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Our own options, after Google Benchmark's: --rounds=N paired rounds
  // (15), --streams=TEXT pairs only the streams whose name contains TEXT,
  // --paired-only skips the benchmarks; the other arguments are files.
  int rounds = 15;
  std::string filter;
  bool pairedOnly = false;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("--rounds=", 0) == 0) {
      rounds = std::max(1, std::atoi(arg.c_str() + 9));
    } else if (arg.rfind("--streams=", 0) == 0) {
      filter = arg.substr(10);
    } else if (arg == "--paired-only") {
      pairedOnly = true;
    } else {
      files.push_back(arg);
    }
  }
  std::vector<Stream>& streams = Streams();
  for (const char* name :
       {"l3-compl", "l3-he_32khz", "l3-he_48khz", "l3-hecommon", "l3-si", "l3-si_block",
        "l3-si_huff", "M2L3_bitrate_16_all", "M2L3_bitrate_22_all", "M2L3_compl24"}) {
    AddStream(streams, name, std::string(KSOUND_VECTORS_DIR) + "/" + name + ".mp3");
  }
  AddGeneratedStreams(streams);
  for (const std::string& file : files) {
    if (!AddStream(streams, std::filesystem::path(file).stem().string(), file)) {
      std::fprintf(stderr, "%s: not a stream the decoder accepts\n", file.c_str());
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
  if (!pairedOnly) benchmark::RunSpecifiedBenchmarks();

#if defined(KSOUND_HAVE_MPG123)
  // Per file and over all files: our CPU time over libmpg123's for the same
  // audio, measured in pairs (MeasurePaired), for Setup's kernels and the
  // portable ones against libmpg123's fastest decoder, and the portable ones
  // against its SSE decoder ("x86-64"), the like of a processor without AVX.
  const bool sse = DspPathSupported(DspPath::kPortable) && chosen != DspPath::kPortable;
  std::printf(
      "\nCPU time of KL3AudioDecoder / libmpg123, medians of %d paired rounds "
      "(target at most 0.8)\n",
      rounds);
  std::printf("%-24s %9s %11s %11s %8s %9s %13s\n", "stream", "audio s", "ours ms", "mpg123 ms",
              "ratio", "portable", "portable/SSE");
  double ours = 0, portable = 0, theirs = 0, portableSse = 0, theirsSse = 0;
  for (const Stream& s : streams) {
    if (!filter.empty() && s.name.find(filter) == std::string::npos) continue;
    Mpg123Once best(s, nullptr), plain(s, "x86-64");
    OursOnce chosenSet(s, nullptr), portableSet(s, &DspKernelsFor(DspPath::kPortable));
    const Paired a = MeasurePaired(chosenSet, best, rounds);
    const Paired p = MeasurePaired(portableSet, best, rounds);
    Paired q{};
    if (sse && plain.Ready()) q = MeasurePaired(portableSet, plain, rounds);
    std::printf("%-24s %9.2f %11.3f %11.3f %8.2f %9.2f %13.2f\n", s.name.c_str(), s.audioSeconds,
                1e3 * a.ours, 1e3 * a.theirs, a.ratio, p.ratio, q.ratio);
    std::fflush(stdout);
    ours += a.ours;
    theirs += a.theirs;
    portable += p.ours * a.theirs / p.theirs;  // scaled to the first pair's libmpg123 time
    portableSse += q.ours;
    theirsSse += q.theirs;
  }
  if (theirs > 0.0) {
    std::printf("%-24s %9s %11.3f %11.3f %8.2f %9.2f %13.2f\n", "all", "", 1e3 * ours, 1e3 * theirs,
                ours / theirs, portable / theirs, theirsSse > 0 ? portableSse / theirsSse : 0.0);
    std::printf(
        "KL3AudioDecoder (%s kernels) takes %.2f of libmpg123's CPU time over every file, with the "
        "portable kernels %.2f (%.2f of libmpg123's SSE decoder)\n",
        DspPathName(chosen), ours / theirs, portable / theirs,
        theirsSse > 0 ? portableSse / theirsSse : 0.0);
  }
#else
  (void)rounds;
  (void)filter;
  std::printf("no ratio: libmpg123 is not available\n");
#endif
  benchmark::Shutdown();
  return 0;
}

}  // namespace
}  // namespace ksound

int main(int argc, char** argv) { return ksound::RunBenchmarks(argc, argv); }
