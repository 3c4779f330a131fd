#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "effects/wav_rules.h"
#include "fixes.h"
#include "stop_signal.h"
#include "wav_layout.h"

namespace ksound_asset {
namespace {

using File = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

constexpr uint16_t kExtensible = 0xFFFE;

// PCM, in whatever layout, whose samples the sound buffer takes as they are:
// only the header needs writing again.
bool IsPlainPcm(const WavLayout& layout) {
  const bool pcm = layout.formatTag == WAVE_FORMAT_PCM ||
                   (layout.formatTag == kExtensible && layout.subFormatTag == WAVE_FORMAT_PCM &&
                    layout.validBits == layout.bitsPerSample);
  WAVEFORMATEX format = {};
  format.wFormatTag = WAVE_FORMAT_PCM;
  format.nChannels = layout.channels;
  format.nSamplesPerSec = layout.sampleRate;
  format.nBlockAlign = layout.blockAlign;
  format.wBitsPerSample = layout.bitsPerSample;
  return pcm && ksound::FindWaveFormatFault(format) == ksound::WaveFormatFault::kNone;
}

// Stereo IMA ADPCM the loader decodes once its format chunk has its layout.
bool IsStereoImaAdpcm(const WavLayout& layout) {
  return layout.formatTag == WAVE_FORMAT_IMA_ADPCM && layout.channels == 2 &&
         ksound::EncodingRefusal(layout.formatTag, layout.channels, layout.blockAlign) ==
             ksound::WavRefusal::kNone &&
         ksound::IsBufferRate(layout.sampleRate);
}

std::string Dropped(const WavLayout& layout) {
  if (layout.otherChunks.empty()) return "";
  std::string tags;
  for (const std::string& tag : layout.otherChunks)
    tags += (tags.empty() ? "'" : ", '") + tag + "'";
  return "; dropped the " + tags + (layout.otherChunks.size() == 1 ? " chunk" : " chunks");
}

bool RewritePcm(const std::string& in, const WavLayout& layout, OutputFile& out,
                std::string& done) {
  File file(std::fopen(in.c_str(), "rb"), std::fclose);
  const uint32_t dataBytes = layout.dataBytes / layout.blockAlign * layout.blockAlign;
  if (!file ||
      !WritePcmWavHeader(out, layout.channels, layout.sampleRate, layout.bitsPerSample,
                         dataBytes) ||
      !out.CopyFrom(file.get(), layout.dataOffset, dataBytes) ||
      ((dataBytes & 1) && !out.Write("", 1)))
    return false;
  done = "rewrote the header as plain PCM" + Dropped(layout);
  return true;
}

// The game's layout of a stereo IMA ADPCM effect: an 18-byte format chunk,
// the fact chunk, and a data chunk whose size field counts the bytes of the
// decoded 16-bit stereo PCM (the size of the sound buffer) while the
// compressed blocks follow it.
bool RewriteImaAdpcm(const std::string& in, const WavLayout& layout, OutputFile& out,
                     std::string& done) {
  File file(std::fopen(in.c_str(), "rb"), std::fclose);
  if (!file) return false;
  const uint32_t blocks = layout.dataBytes / layout.blockAlign;
  const uint32_t compressed = blocks * layout.blockAlign;
  const uint32_t decoded = ImaAdpcmFrames(compressed, layout.blockAlign) * 4;
  std::vector<uint8_t> format(layout.format.begin(), layout.format.begin() + 16);
  format.resize(18, 0);  // cbSize 0: nothing follows it
  const uint32_t riffBytes =
      4 + 8 + 18 + (layout.hasFact ? 12 : 0) + 8 + compressed + (compressed & 1);
  bool written = out.Write("RIFF", 4) && out.Write32(riffBytes) && out.Write("WAVEfmt ", 8) &&
                 out.Write32(18) && out.Write(format.data(), format.size());
  if (layout.hasFact)
    written = written && out.Write("fact", 4) && out.Write32(4) && out.Write32(layout.factSamples);
  written = written && out.Write("data", 4) && out.Write32(decoded) &&
            out.CopyFrom(file.get(), layout.dataOffset, compressed) &&
            ((compressed & 1) == 0 || out.Write("", 1));
  if (!written) return false;
  done = "rewrote the " + std::to_string(layout.format.size()) +
         "-byte IMA ADPCM format chunk in the 18-byte layout" + Dropped(layout);
  return true;
}

// Through libsndfile: whatever it reads becomes 16-bit PCM at the same rate.
bool ConvertToPcm(const std::string& in, OutputFile& out, std::string& done, std::string& reason) {
  SF_INFO info = {};
  SNDFILE* sound = sf_open(in.c_str(), SFM_READ, &info);
  if (sound == nullptr) {
    reason = std::string("is no sound file libsndfile reads (") + sf_strerror(nullptr) + ")";
    return false;
  }
  std::unique_ptr<SNDFILE, int (*)(SNDFILE*)> closer(sound, sf_close);
  if (!ksound::IsBufferChannelCount(static_cast<uint32_t>(info.channels))) {
    reason = "has " + std::to_string(info.channels) +
             " channels; the library plays one or two (mix it down first)";
    return false;
  }
  if (info.samplerate < 0 || !ksound::IsBufferRate(static_cast<uint32_t>(info.samplerate))) {
    reason = "has a sampling rate of " + std::to_string(info.samplerate) +
             " Hz; the library plays " + std::to_string(ksound::kLowestBufferRate) + " to " +
             std::to_string(ksound::kHighestBufferRate);
    return false;
  }
  const uint64_t frames = static_cast<uint64_t>(info.frames);
  const uint64_t bytes = frames * static_cast<uint64_t>(info.channels) * 2;
  if (bytes > ksound::kLargestBufferBytes) {
    reason = "is too long for one sound buffer";
    return false;
  }
  const uint16_t channels = static_cast<uint16_t>(info.channels);
  if (!WritePcmWavHeader(out, channels, static_cast<uint32_t>(info.samplerate), 16,
                         static_cast<uint32_t>(bytes)))
    return false;
  // Floating-point samples are read as such and scaled here, rounded and
  // clipped at full scale; integer ones libsndfile narrows itself.
  const int encoding = info.format & SF_FORMAT_SUBMASK;
  const bool floating = encoding == SF_FORMAT_FLOAT || encoding == SF_FORMAT_DOUBLE;
  constexpr size_t kFrames = 4096;
  std::vector<float> floats(floating ? kFrames * channels : 0);
  std::vector<short> shorts(kFrames * channels);
  std::vector<uint8_t> bytesOut(kFrames * channels * 2);
  uint64_t left = frames;
  while (left > 0) {
    if (ksound_tools::StopRequested()) return false;
    const sf_count_t want = static_cast<sf_count_t>(std::min<uint64_t>(left, kFrames));
    sf_count_t got = floating ? sf_readf_float(sound, floats.data(), want)
                              : sf_readf_short(sound, shorts.data(), want);
    if (got <= 0) {
      // Shorter than it said: silence to the length the header gives.
      std::fill(shorts.begin(), shorts.end(), static_cast<short>(0));
      got = want;
    } else if (floating) {
      for (size_t i = 0; i < static_cast<size_t>(got) * channels; ++i)
        shorts[i] =
            static_cast<short>(std::lrint(std::max(-1.0f, std::min(1.0f, floats[i])) * 32767.0f));
    }
    // Little-endian 16-bit samples, whatever the machine.
    const size_t samples = static_cast<size_t>(got) * channels;
    for (size_t i = 0; i < samples; ++i) {
      const auto sample = static_cast<uint16_t>(shorts[i]);
      bytesOut[2 * i] = static_cast<uint8_t>(sample);
      bytesOut[2 * i + 1] = static_cast<uint8_t>(sample >> 8);
    }
    if (!out.Write(bytesOut.data(), samples * 2)) return false;
    left -= static_cast<uint64_t>(got);
  }
  SF_FORMAT_INFO format = {};
  format.format = info.format & SF_FORMAT_SUBMASK;
  sf_command(nullptr, SFC_GET_FORMAT_INFO, &format, sizeof format);
  SF_FORMAT_INFO major = {};
  major.format = info.format & SF_FORMAT_TYPEMASK;
  sf_command(nullptr, SFC_GET_FORMAT_INFO, &major, sizeof major);
  done = std::string("converted ") + (major.name != nullptr ? major.name : "the file") + ", " +
         (format.name != nullptr ? format.name : "its encoding") + ", to 16-bit PCM (libsndfile)";
  return true;
}

}  // namespace

bool FixEffect(const std::string& in, OutputFile& out, std::string& done, std::string& reason) {
  WavLayout layout;
  std::string notWav;
  if (ReadWavLayout(in, layout, notWav)) {
    if (IsPlainPcm(layout)) {
      if (RewritePcm(in, layout, out, done)) return true;
      reason = "rewriting it failed";
      return false;
    }
    if (IsStereoImaAdpcm(layout)) {
      if (RewriteImaAdpcm(in, layout, out, done)) return true;
      reason = "rewriting it failed";
      return false;
    }
  }
  return ConvertToPcm(in, out, done, reason);
}

}  // namespace ksound_asset
