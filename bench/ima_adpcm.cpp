// Stereo IMA ADPCM decoding: DecodeImaAdpcm over the blocks of a file that
// ffmpeg encoded, side by side with ffmpeg decoding the same file as a
// separate process. Both are reported as audio seconds decoded per CPU
// second (ffmpeg's CPU time is its own, taken from the child's usage).
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/time.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "effects/ima_adpcm.h"

namespace ksound {
namespace {

constexpr uint32_t kRate = 22050;

struct EncodedFile {
  std::string path;
  uint16_t blockAlign = 0;
  std::vector<uint8_t> blocks;
  bool ok = false;
};

uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

// ffmpeg writes a 20-byte format chunk and a fact chunk: every chunk is walked.
bool ParseRiff(const std::vector<uint8_t>& file, EncodedFile& out) {
  if (file.size() < 12) return false;
  bool haveFormat = false;
  size_t at = 12;
  while (at + 8 <= file.size()) {
    const std::string tag(file.begin() + static_cast<long>(at),
                          file.begin() + static_cast<long>(at) + 4);
    const uint32_t size = Le32(file, at + 4);
    const size_t body = at + 8;
    if (tag == "fmt " && size >= 14 && body + 14 <= file.size()) {
      out.blockAlign = static_cast<uint16_t>(file[body + 12] | file[body + 13] << 8);
      haveFormat = true;
    } else if (tag == "data") {
      const size_t end = std::min(file.size(), body + size);
      out.blocks.assign(file.begin() + static_cast<long>(body),
                        file.begin() + static_cast<long>(end));
      return haveFormat;
    }
    at = body + size + (size & 1);
  }
  return false;
}

// seconds of two tones with noise, one per side, encoded once per block size
// and length into the build folder.
const EncodedFile& FileFor(int blockSize, int seconds) {
  static std::map<std::pair<int, int>, EncodedFile> files;
  auto found = files.find({blockSize, seconds});
  if (found != files.end()) return found->second;
  EncodedFile& file = files[{blockSize, seconds}];
  file.path = std::string(KSOUND_BINARY_DIR) + "/bench_ima_adpcm_" + std::to_string(blockSize) +
              "_" + std::to_string(seconds) + "s.wav";
  const std::string encode =
      "ffmpeg -v error -nostdin -y -f lavfi -i "
      "\"aevalsrc='0.4*sin(2*PI*440*t)+0.05*(random(0)-0.5)|0.3*sin(2*PI*1250*t)+0.05*(random(1)-0."
      "5)'"
      ":s=" +
      std::to_string(kRate) + ":d=" + std::to_string(seconds) +
      "\" -c:a adpcm_ima_wav -block_size " + std::to_string(blockSize) + " '" + file.path + "'";
  if (std::system(encode.c_str()) != 0) return file;
  std::ifstream in(file.path, std::ios::binary);
  const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
  file.ok = ParseRiff(bytes, file) && IsDecodableImaAdpcmBlockAlign(file.blockAlign);
  return file;
}

double AudioSeconds(const EncodedFile& file) {
  const size_t frames = file.blocks.size() / file.blockAlign * (file.blockAlign - 7u);
  return static_cast<double>(frames) / kRate;
}

void BM_DecodeImaAdpcm(benchmark::State& state) {
  const EncodedFile& file =
      FileFor(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  if (!file.ok) {
    state.SkipWithError("ffmpeg could not encode the test file");
    return;
  }
  std::vector<uint8_t> pcm(file.blocks.size() / file.blockAlign * (file.blockAlign - 7u) * 4);
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        DecodeImaAdpcm(file.blocks.data(), file.blocks.size(), pcm.data(), file.blockAlign));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * pcm.size()));
  state.counters["audio_s_per_cpu_s"] = benchmark::Counter(
      AudioSeconds(file) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

double ChildCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

// The same file decoded to 16-bit PCM by ffmpeg and discarded; the time is
// the child's CPU time, process start included (the one-second file shows
// what the start alone costs).
void BM_FfmpegDecode(benchmark::State& state) {
  const EncodedFile& file =
      FileFor(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  if (!file.ok) {
    state.SkipWithError("ffmpeg could not encode the test file");
    return;
  }
  const std::string decode = "ffmpeg -v error -nostdin -threads 1 -i '" + file.path +
                             "' -c:a pcm_s16le -f null - > /dev/null 2>&1";
  double cpu = 0;
  for (auto _ : state) {
    const double before = ChildCpuSeconds();
    if (std::system(decode.c_str()) != 0) {
      state.SkipWithError("ffmpeg could not decode the test file");
      return;
    }
    const double spent = ChildCpuSeconds() - before;
    cpu += spent;
    state.SetIterationTime(spent);
  }
  const size_t pcmBytes = file.blocks.size() / file.blockAlign * (file.blockAlign - 7u) * 4;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * pcmBytes));
  state.counters["audio_s_per_cpu_s"] =
      AudioSeconds(file) * static_cast<double>(state.iterations()) / cpu;
}

// Arguments: block size in bytes, audio seconds.
BENCHMARK(BM_DecodeImaAdpcm)
    ->Args({512, 300})
    ->Args({1024, 300})
    ->Args({2048, 300})
    ->Args({2048, 1})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FfmpegDecode)
    ->Args({512, 300})
    ->Args({1024, 300})
    ->Args({2048, 300})
    ->Args({2048, 1})
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace ksound

BENCHMARK_MAIN();
