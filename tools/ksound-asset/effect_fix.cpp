#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "effects/wav_rules.h"
#include "fixes.h"
#include "refusal_reasons.h"
#include "report_words.h"
#include "riff_tags.h"
#include "stop_signal.h"
#include "wav_layout.h"

namespace ksound_asset {
namespace {

using File = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

// The layout's format as the effect loader reads it, with the tag given.
WAVEFORMATEX FormatAs(const WavLayout& layout, uint16_t formatTag) {
  WAVEFORMATEX format = {};
  format.wFormatTag = formatTag;
  format.nChannels = layout.channels;
  format.nSamplesPerSec = layout.sampleRate;
  format.nBlockAlign = layout.blockAlign;
  format.wBitsPerSample = layout.bitsPerSample;
  return format;
}

// Whether the library's sound buffer takes an effect of this format.
bool BufferTakes(const WAVEFORMATEX& format) {
  return ksound::FindWaveFormatFault(ksound::EffectBufferFormat(format)) ==
         ksound::WaveFormatFault::kNone;
}

// PCM, in whatever layout, whose samples the sound buffer takes as they are:
// only the header needs writing again.
bool IsPlainPcm(const WavLayout& layout) {
  const bool pcm =
      layout.formatTag == WAVE_FORMAT_PCM ||
      (layout.formatTag == ksound_tools::kExtensibleFormatTag &&
       layout.subFormatTag == WAVE_FORMAT_PCM && layout.validBits == layout.bitsPerSample);
  return pcm && BufferTakes(FormatAs(layout, WAVE_FORMAT_PCM));
}

// Stereo IMA ADPCM the loader decodes once its format chunk has its layout.
bool IsStereoImaAdpcm(const WavLayout& layout) {
  return layout.formatTag == WAVE_FORMAT_IMA_ADPCM && layout.channels == 2 &&
         ksound::EncodingRefusal(layout.formatTag, layout.channels, layout.blockAlign) ==
             ksound::WavRefusal::kNone &&
         BufferTakes(FormatAs(layout, WAVE_FORMAT_IMA_ADPCM));
}

// "-4 dB", "+1.5 dB", "-3.52 dB".
std::string Decibels(double db) {
  char text[32];
  std::snprintf(text, sizeof text, "%+.2f", db);
  std::string number = text;
  while (number.back() == '0') number.pop_back();
  if (number.back() == '.') number.pop_back();
  return number + " dB";
}

// "" when a sound buffer takes bytes of PCM in frames of frameBytes at
// rate; otherwise why the fix would end in a file the library refuses
// still.
std::string BufferSizeProblem(uint64_t bytes, uint32_t frameBytes, uint32_t rate) {
  const auto seconds = [&](uint64_t count) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s",
                  static_cast<double>(count) / frameBytes / std::max<uint32_t>(rate, 1));
    return std::string(text);
  };
  if (bytes > ksound::kLargestBufferBytes)
    return "holds " + Count(bytes, "byte") + " of samples (" + seconds(bytes) +
           "), more than one sound buffer holds (" + std::to_string(ksound::kLargestBufferBytes) +
           " bytes, " + seconds(ksound::kLargestBufferBytes) +
           " of this format); effects are loaded whole: cut it shorter first";
  if (bytes < ksound::kSmallestBufferBytes)
    return "holds " + Count(bytes, "byte") + " of samples, fewer than a sound buffer takes (" +
           std::to_string(ksound::kSmallestBufferBytes) + ")";
  return "";
}

// Two dropped chunks read as "; dropped the 'LIST', 'cue ' chunks"; none adds nothing to the
// message.
std::string Dropped(const WavLayout& layout) {
  if (layout.otherChunks.empty()) return "";
  std::string tags;
  for (const std::string& tag : layout.otherChunks)
    tags += (tags.empty() ? "'" : ", '") + tag + "'";
  return "; dropped the " + tags + (layout.otherChunks.size() == 1 ? " chunk" : " chunks");
}

bool RewritePcm(const std::string& in, const WavLayout& layout, OutputFile& out, std::string& done,
                std::string& reason) {
  const uint32_t dataBytes = layout.dataBytes / layout.blockAlign * layout.blockAlign;
  reason = BufferSizeProblem(dataBytes, layout.blockAlign, layout.sampleRate);
  if (!reason.empty()) return false;
  File file(std::fopen(in.c_str(), "rb"), std::fclose);
  if (!file ||
      !WritePcmWavHeader(out, layout.channels, layout.sampleRate, layout.bitsPerSample,
                         dataBytes) ||
      !out.CopyFrom(file.get(), layout.dataOffset, dataBytes) ||
      ((dataBytes & 1) && !out.Write("", 1)))
    return false;
  done = "rewrote the header as plain PCM" + Dropped(layout);
  if (layout.dataSizeField > dataBytes) {
    done +=
        "; set its data size to the " + SecondsText(PcmSeconds(layout, dataBytes)) + " it holds";
  }
  return true;
}

// The game's layout of a stereo IMA ADPCM effect: an 18-byte format chunk,
// the fact chunk, and a data chunk whose size field counts the bytes of the
// decoded 16-bit stereo PCM (the size of the sound buffer) while the
// compressed blocks follow it.
bool RewriteImaAdpcm(const std::string& in, const WavLayout& layout, OutputFile& out,
                     std::string& done, std::string& reason) {
  const uint32_t blocks = layout.dataBytes / layout.blockAlign;
  const uint32_t compressed = blocks * layout.blockAlign;
  const uint64_t decoded = uint64_t{ImaAdpcmFrames(compressed, layout.blockAlign)} * 4;
  reason = BufferSizeProblem(decoded, 4, layout.sampleRate);
  if (!reason.empty()) return false;
  File file(std::fopen(in.c_str(), "rb"), std::fclose);
  if (!file) return false;
  std::vector<uint8_t> format(layout.format.begin(), layout.format.begin() + 16);
  format.resize(18, 0);  // cbSize 0: nothing follows it
  const uint32_t riffBytes =
      4 + 8 + 18 + (layout.hasFact ? 12 : 0) + 8 + compressed + (compressed & 1);
  bool written = out.Write("RIFF", 4) && out.Write32(riffBytes) && out.Write("WAVEfmt ", 8) &&
                 out.Write32(18) && out.Write(format.data(), format.size());
  if (layout.hasFact)
    written = written && out.Write("fact", 4) && out.Write32(4) && out.Write32(layout.factSamples);
  written = written && out.Write("data", 4) && out.Write32(static_cast<uint32_t>(decoded)) &&
            out.CopyFrom(file.get(), layout.dataOffset, compressed) &&
            ((compressed & 1) == 0 || out.Write("", 1));
  if (!written) return false;
  // A file in the game's layout already was cut short: only its size changes.
  if (layout.format.size() == 18 && layout.dataSizeField != decoded) {
    // Four bytes to a frame of decoded 16-bit stereo.
    const uint64_t frames = decoded / 4;
    const double seconds = static_cast<double>(frames) / std::max<uint32_t>(layout.sampleRate, 1);
    done = "set its data size to the " + SecondsText(seconds) + " its blocks hold";
  } else {
    done = "rewrote the " + std::to_string(layout.format.size()) +
           "-byte IMA ADPCM format chunk in the 18-byte layout";
  }
  done += Dropped(layout);
  return true;
}

// The gain the options give samples whose loudest is peak (of full scale).
double GainOf(const FixOptions& options, double peak) {
  if (options.normalize) return peak > 0 ? 1 / peak : 1;
  return std::pow(10.0, options.gainDb / 20);
}

// The loudest sample of the file, of full scale, read through libsndfile.
double PeakOf(SNDFILE* sound, const SF_INFO& info) {
  std::vector<float> floats(4096 * static_cast<size_t>(info.channels));
  double peak = 0;
  sf_count_t got;
  while (!ksound_tools::StopRequested() && (got = sf_readf_float(sound, floats.data(), 4096)) > 0)
    for (size_t i = 0; i < static_cast<size_t>(got) * static_cast<size_t>(info.channels); ++i)
      peak = std::max(peak, static_cast<double>(std::fabs(floats[i])));
  sf_seek(sound, 0, SEEK_SET);
  return peak;
}

// Samples above full scale once the gain is applied, and how far above.
struct Clipping {
  uint64_t samples = 0;
  double worst = 1;  // of full scale

  std::string Said(uint64_t of) const {
    if (samples == 0) return "";
    const double over = 20 * std::log10(worst);
    char text[160];
    std::snprintf(text, sizeof text,
                  "; clipped %llu of %llu samples, by up to %.2f dB (--gain %.1f or --normalize "
                  "keeps them)",
                  static_cast<unsigned long long>(samples), static_cast<unsigned long long>(of),
                  over, -std::ceil(over * 10) / 10);
    return text;
  }
};

// Little-endian 16-bit samples, whatever the machine.
void PutSamples(const short* samples, size_t count, std::vector<uint8_t>& bytes) {
  for (size_t i = 0; i < count; ++i) {
    const auto sample = static_cast<uint16_t>(samples[i]);
    bytes[2 * i] = static_cast<uint8_t>(sample);
    bytes[2 * i + 1] = static_cast<uint8_t>(sample >> 8);
  }
}

// What libsndfile calls the file's container and encoding.
std::string FormatNames(const SF_INFO& info) {
  SF_FORMAT_INFO format = {};
  format.format = info.format & SF_FORMAT_SUBMASK;
  sf_command(nullptr, SFC_GET_FORMAT_INFO, &format, sizeof format);
  SF_FORMAT_INFO major = {};
  major.format = info.format & SF_FORMAT_TYPEMASK;
  sf_command(nullptr, SFC_GET_FORMAT_INFO, &major, sizeof major);
  return std::string(major.name != nullptr ? major.name : "the file") + ", " +
         (format.name != nullptr ? format.name : "its encoding");
}

// "" when the library plays sound's channels and rate, and a sound buffer
// holds all of it as 16-bit PCM; otherwise why not.
std::string ConversionProblem(const SF_INFO& info) {
  std::string problem = ksound_tools::ChannelCountProblem(info.channels);
  if (!problem.empty()) return problem;
  if (info.samplerate < 0 || !ksound::IsBufferRate(static_cast<uint32_t>(info.samplerate)))
    return "has a sampling rate of " + std::to_string(info.samplerate) + " Hz; the library plays " +
           std::to_string(ksound::kLowestBufferRate) + " to " +
           std::to_string(ksound::kHighestBufferRate);
  const auto channels = static_cast<uint32_t>(info.channels);
  return BufferSizeProblem(static_cast<uint64_t>(info.frames) * channels * 2, 2 * channels,
                           static_cast<uint32_t>(info.samplerate));
}

// Through libsndfile: whatever it reads becomes 16-bit PCM at the same rate.
// Floating-point samples, and any when the options level them, are read as
// such and scaled here, rounded and clipped at full scale (and counted);
// integer ones libsndfile narrows itself.
bool ConvertToPcm(const std::string& in, const FixOptions& options, OutputFile& out,
                  std::string& done, std::string& reason) {
  SF_INFO info = {};
  SNDFILE* sound = sf_open(in.c_str(), SFM_READ, &info);
  if (sound == nullptr) {
    reason = std::string("is no sound file libsndfile reads (") + sf_strerror(nullptr) + ")";
    return false;
  }
  std::unique_ptr<SNDFILE, int (*)(SNDFILE*)> closer(sound, sf_close);
  reason = ConversionProblem(info);
  if (!reason.empty()) return false;
  const uint64_t frames = static_cast<uint64_t>(info.frames);
  const auto channels = static_cast<uint16_t>(info.channels);
  const int encoding = info.format & SF_FORMAT_SUBMASK;
  const bool floating =
      encoding == SF_FORMAT_FLOAT || encoding == SF_FORMAT_DOUBLE || options.levelled;
  const double gain = options.levelled ? GainOf(options, PeakOf(sound, info)) : 1;
  if (!WritePcmWavHeader(out, channels, static_cast<uint32_t>(info.samplerate), 16,
                         static_cast<uint32_t>(frames * channels * 2)))
    return false;
  constexpr size_t kFrames = 4096;
  std::vector<float> floats(floating ? kFrames * channels : 0);
  std::vector<short> shorts(kFrames * channels);
  std::vector<uint8_t> bytesOut(kFrames * channels * 2);
  Clipping clipping;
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
      for (size_t i = 0; i < static_cast<size_t>(got) * channels; ++i) {
        const double value = floats[i] * gain;
        if (std::fabs(value) > 1) {
          ++clipping.samples;
          clipping.worst = std::max(clipping.worst, std::fabs(value));
        }
        shorts[i] = static_cast<short>(std::lrint(std::clamp(value, -1.0, 1.0) * 32767.0));
      }
    }
    const size_t samples = static_cast<size_t>(got) * channels;
    PutSamples(shorts.data(), samples, bytesOut);
    if (!out.Write(bytesOut.data(), samples * 2)) return false;
    left -= static_cast<uint64_t>(got);
  }
  done = "converted " + FormatNames(info) + ", to 16-bit PCM (libsndfile)";
  if (options.normalize)
    done += ", normalized (a gain of " + Decibels(20 * std::log10(gain)) + ")";
  else if (options.levelled)
    done += ", with a gain of " + Decibels(options.gainDb);
  done += clipping.Said(frames * channels);
  return true;
}

}  // namespace

bool FixEffect(const std::string& in, const FixOptions& options, OutputFile& out, std::string& done,
               std::string& reason) {
  WavLayout layout;
  std::string notWav;
  // Levelled samples are converted whatever they were.
  if (!options.levelled && ReadWavLayout(in, layout, notWav)) {
    if (IsPlainPcm(layout)) {
      if (RewritePcm(in, layout, out, done, reason)) return true;
      if (reason.empty() && out.Problem().empty()) reason = "rewriting it failed";
      return false;
    }
    if (IsStereoImaAdpcm(layout)) {
      if (RewriteImaAdpcm(in, layout, out, done, reason)) return true;
      if (reason.empty() && out.Problem().empty()) reason = "rewriting it failed";
      return false;
    }
  }
  return ConvertToPcm(in, options, out, done, reason);
}

}  // namespace ksound_asset
