#include "mp3_files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "mp3/frame_header.h"
#include "mp3/kl3_audio_decoder.h"
#include "support/wav_builder.h"

namespace {

// One scratch folder per test process, removed when the process ends.
class ScratchFolder {
 public:
  ScratchFolder() {
    char pattern[] = "/tmp/ksound_music_XXXXXX";
    const char* made = mkdtemp(pattern);
    if (made != nullptr) path = made;
  }
  ~ScratchFolder() {
    if (!path.empty()) {
      std::error_code ignored;
      std::filesystem::remove_all(path, ignored);
    }
  }
  std::string path;
};

const std::string& Scratch() {
  static ScratchFolder folder;
  return folder.path;
}

void ReplaceAll(std::string& text, const std::string& what, const std::string& with) {
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
    text.replace(at, what.size(), with);
}

}  // namespace

std::vector<int16_t> TestSignal(uint32_t rate, int channels, double seconds) {
  const size_t frames = static_cast<size_t>(seconds * rate);
  std::vector<int16_t> samples(frames * static_cast<size_t>(channels));
  uint32_t noise = 12345;
  const double pi = std::acos(-1.0);
  for (int c = 0; c < channels; ++c) {
    double phase = 0;
    for (size_t i = 0; i < frames; ++i) {
      const double t = static_cast<double>(i) / rate;
      // 150 Hz rising to about a quarter of the rate, each channel its own.
      const double frequency = (150.0 + 90.0 * c) + (rate / 4.0 - 300.0) * t / seconds;
      phase += 2 * pi * frequency / rate;
      noise = noise * 1664525u + 1013904223u;
      const double jitter = (static_cast<double>(noise >> 8) / (1u << 24) - 0.5) * 0.2;
      const double value = 0.45 * std::sin(phase) + jitter;
      samples[i * static_cast<size_t>(channels) + static_cast<size_t>(c)] =
          static_cast<int16_t>(std::lround(value * 32767.0));
    }
  }
  return samples;
}

std::vector<uint8_t> Encode(const std::vector<int16_t>& samples, uint32_t rate, int channels,
                            const std::string& command, const std::string& outputExtension) {
  static int counter = 0;
  const std::string base = Scratch() + "/file" + std::to_string(++counter);
  const std::string in = base + ".wav";
  const std::string out = base + outputExtension;
  const std::vector<uint8_t> wav =
      Pcm16Wav(static_cast<uint16_t>(channels), rate, samples).Build();
  {
    std::ofstream file(in, std::ios::binary);
    file.write(reinterpret_cast<const char*>(wav.data()), static_cast<std::streamsize>(wav.size()));
  }
  std::string line = command;
  ReplaceAll(line, "{in}", in);
  ReplaceAll(line, "{out}", out);
  const int status = std::system((line + " >/dev/null 2>&1").c_str());
  EXPECT_EQ(status, 0) << line;
  std::ifstream result(out, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(result)),
                             std::istreambuf_iterator<char>());
  EXPECT_FALSE(bytes.empty()) << line;
  return bytes;
}

std::vector<uint8_t> LameMp3(uint32_t rate, int channels, double seconds, int kbps,
                             const std::string& extraOptions) {
  const std::string mode = channels == 1 ? "m" : "j";
  return Encode(TestSignal(rate, channels, seconds), rate, channels,
                "lame --quiet -m " + mode + " -b " + std::to_string(kbps) + " " + extraOptions +
                    " {in} {out}",
                ".mp3");
}

std::vector<size_t> FrameOffsets(const std::vector<uint8_t>& file) {
  std::vector<size_t> offsets;
  size_t at = 0;
  while (at + 4 <= file.size()) {
    FrameHeader header;
    const int32_t length = header.ParseHeader(file.data() + at);
    if (length <= 0) break;
    offsets.push_back(at);
    at += static_cast<size_t>(length + header.paddingBit);
  }
  return offsets;
}

DecodedMp3 DecodeDirectly(const std::vector<uint8_t>& file) {
  DecodedMp3 decoded;
  // The player's input window holds zeros past a short file's end.
  std::vector<uint8_t> input(file);
  input.resize(file.size() + 8192, 0);
  FrameHeader header;
  const int32_t minimum = header.ParseHeader(input.data());
  auto decoder = std::make_unique<KL3AudioDecoder>();
  if (minimum == 0 || decoder->Setup(header, minimum) == 0) {
    ADD_FAILURE() << "the decoder does not take this file";
    return decoded;
  }
  OutputFormat format{};
  decoder->GetOutputFormat(format);
  decoded.channels = format.channels;
  decoded.sampleRate = format.sampleRate;
  decoded.framePcmBytes = format.frameSamples * format.bitsPerSample / 8;

  std::vector<int16_t> pcm(static_cast<size_t>(format.frameSamples));
  size_t position = 0;
  int64_t available = static_cast<int64_t>(file.size());
  while (available >= minimum) {
    DecodeResult result{};
    decoder->DecodeFrame(result, input.data() + position, pcm.data());
    if (result.consumed < 1) {
      decoded.refused = true;
      break;
    }
    decoded.frames.emplace_back(pcm.begin(), pcm.begin() + result.produced / 2);
    position += static_cast<size_t>(result.consumed);
    available -= result.consumed;
  }
  return decoded;
}
