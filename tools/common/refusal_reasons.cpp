#include "refusal_reasons.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "little_endian.h"
#include "core/utf16.h"
#include "mp3/frame_header.h"

namespace ksound_tools {
namespace {

// How far an MP3 is searched for its first frame header.
constexpr size_t kSyncSearchBytes = 1 << 20;
constexpr char kFixStrips[] = "ksound-asset fix strips it";

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

std::vector<uint8_t> ReadStart(std::FILE* file, size_t count) {
  std::vector<uint8_t> bytes(count);
  bytes.resize(std::fread(bytes.data(), 1, count, file));
  return bytes;
}

bool StartsWith(const std::vector<uint8_t>& bytes, const char* text, size_t at = 0) {
  const size_t n = std::strlen(text);
  return bytes.size() >= at + n && std::memcmp(bytes.data() + at, text, n) == 0;
}

std::string Tag(const uint8_t* p) {
  std::string tag;
  for (int i = 0; i < 4; ++i) tag += (p[i] >= 0x20 && p[i] < 0x7F) ? static_cast<char>(p[i]) : '?';
  return tag;
}

// A Layer III header the decoder sets up for, by the library's own parser.
bool IsLayerThreeStart(const uint8_t* p) {
  ksound::FrameHeader header;
  const int32_t length = header.ParseHeader(p);
  return length > 0 && header.layerCode == 1 && header.sampleRateIndex != 3;
}

bool LooksLikeText(const std::vector<uint8_t>& bytes) {
  if (bytes.empty()) return false;
  for (const uint8_t byte : bytes)
    if (byte < 0x09 || (byte > 0x0D && byte < 0x20)) return false;
  return true;
}

const char* FormatName(uint16_t tag) {
  switch (tag) {
    case 0x0002:
      return "Microsoft ADPCM";
    case 0x0003:
      return "floating point";
    case 0x0006:
      return "A-law";
    case 0x0007:
      return "mu-law";
    case 0x0011:
      return "IMA ADPCM";
    case 0x0055:
      return "MP3";
    case 0xFFFE:
      return "WAVE_FORMAT_EXTENSIBLE";
    default:
      return nullptr;
  }
}

// Floating point comes as 32 or 64 bits, so its name says which.
std::string FormatTagText(uint16_t tag, uint16_t bits) {
  char text[64];
  const char* name = FormatName(tag);
  if (name != nullptr && tag == 0x0003)
    std::snprintf(text, sizeof text, "%u-bit %s (format tag 0x%X)", bits, name, tag);
  else if (name != nullptr)
    std::snprintf(text, sizeof text, "%s (format tag 0x%X)", name, tag);
  else
    std::snprintf(text, sizeof text, "format tag 0x%X", tag);
  return text;
}

std::string DescribeFrameHeaderProblem(const uint8_t* p) {
  ksound::FrameHeader header;
  const int32_t length = header.ParseHeader(p);
  static const char* const kLayers[] = {"reserved", "Layer III", "Layer II", "Layer I"};
  if (length != 0 && header.layerCode != 1)
    return std::string("is MPEG audio ") + kLayers[header.layerCode & 3] +
           "; the library plays Layer III only (convert it, e.g. with lame)";
  if (length != 0 && header.sampleRateIndex == 3)
    return "begins with a frame header of the reserved sampling rate";
  if (length == 0 && header.bitrateIndex == 0 &&
      (header.syncWord == 0xFFF || header.syncWord == 0xFFE))
    return "is free-format MPEG audio, which the library does not play (re-encode it at a fixed "
           "bit rate)";
  if (length == 0 && header.bitrateIndex == 15)
    return "begins with a frame header of a reserved bit rate";
  return "";
}

}  // namespace

std::string RecogniseFile(const std::string& path) {
  File file(std::fopen(path.c_str(), "rb"));
  if (!file) return "";
  const std::vector<uint8_t> bytes = ReadStart(file.get(), 512);
  if (StartsWith(bytes, "RIFF") && StartsWith(bytes, "WAVE", 8)) return "a WAV file";
  if (StartsWith(bytes, "ID3") || (bytes.size() >= 4 && IsLayerThreeStart(bytes.data())))
    return "an MP3 file";
  if (StartsWith(bytes, "FORM") && (StartsWith(bytes, "AIFF", 8) || StartsWith(bytes, "AIFC", 8)))
    return "an AIFF file";
  if (StartsWith(bytes, "fLaC")) return "a FLAC file";
  if (StartsWith(bytes, "OggS")) return "an Ogg file";
  if (LooksLikeText(bytes)) return "text";
  return "";
}

std::string ExplainMusicRefusal(const std::string& path) {
  // The player keeps the path in a field of this many UTF-16 units with
  // its terminator, and refuses a longer one before it looks at the file.
  constexpr size_t kPlayerPathUnits = 260;
  const size_t units = ksound::Utf8ToUtf16(path).size();
  if (units >= kPlayerPathUnits)
    return "has a path of " + std::to_string(units) + " characters; the music player takes " +
           std::to_string(kPlayerPathUnits - 1) + " at most";
  File file(std::fopen(path.c_str(), "rb"));
  if (!file) return "cannot be read";
  std::vector<uint8_t> start = ReadStart(file.get(), 10);
  if (start.empty()) return "is empty";
  if (StartsWith(start, "ID3"))
    return std::string("begins with an ID3v2 tag; the library needs a frame header at byte 0 (") +
           kFixStrips + ")";
  const std::string kind = RecogniseFile(path);
  if (!kind.empty() && kind != "an MP3 file") return "is " + kind + ", not MP3 music";
  if (start.size() < 4) return "is too short for an MPEG audio frame header";
  const std::string header = DescribeFrameHeaderProblem(start.data());
  if (!header.empty()) return header;

  // Somewhere later, perhaps: say where, so that the junk can be judged.
  std::fseek(file.get(), 0, SEEK_SET);
  const std::vector<uint8_t> window = ReadStart(file.get(), kSyncSearchBytes);
  for (size_t at = 1; at + 4 <= window.size(); ++at) {
    if (window[at] != 0xFF || !IsLayerThreeStart(&window[at])) continue;
    return "does not begin with an MPEG audio frame header; the first one is at byte " +
           std::to_string(at) + " (" + kFixStrips + ")";
  }
  return "holds no MPEG audio Layer III frame header in its first megabyte";
}

std::string ExplainEffectRefusal(const std::string& path) {
  File file(std::fopen(path.c_str(), "rb"));
  if (!file) return "cannot be read";
  const std::vector<uint8_t> bytes = ReadStart(file.get(), 20);
  if (bytes.empty()) return "is empty";
  if (!StartsWith(bytes, "RIFF") || !(bytes.size() < 12 || StartsWith(bytes, "WAVE", 8))) {
    const std::string kind = RecogniseFile(path);
    if (kind == "an AIFF file" || kind == "a FLAC file")
      return "is " + kind + ", not WAV (ksound-asset fix converts it)";
    return kind.empty() ? "is not a RIFF WAVE file" : "is " + kind + ", not a WAV effect";
  }
  if (bytes.size() < 20)
    return "ends inside its RIFF header (" + std::to_string(bytes.size()) + " bytes)";
  if (!StartsWith(bytes, "fmt ", 12))
    return "begins with a '" + Tag(&bytes[12]) +
           "' chunk; the library needs the format chunk first (ksound-asset fix moves it)";
  const uint32_t formatBytes = Le32(&bytes[16]);
  // The encoding matters most, so it is read even from a chunk too long.
  std::vector<uint8_t> format = ReadStart(file.get(), std::min<uint32_t>(formatBytes, 64));
  if (format.size() < std::min<uint32_t>(formatBytes, 64) || format.size() < 16)
    return "ends inside its format chunk";
  const uint16_t tag = Le16(&format[0]);
  const uint16_t channels = Le16(&format[2]);
  const uint16_t blockAlign = Le16(&format[12]);
  const uint16_t bits = Le16(&format[14]);
  const char kConverts[] = " (ksound-asset fix converts it to 16-bit PCM)";
  // One rule, in whatever layout the format comes.
  const char kPlaysOnly[] = "; the library plays 8- and 16-bit PCM and stereo IMA ADPCM only";
  if (channels < 1 || channels > 2)
    return "has " + std::to_string(channels) +
           " channels; the library plays one or two (mix it down first)";
  if (tag == 0xFFFE) {
    const uint16_t subFormat = format.size() >= 26 ? Le16(&format[24]) : 0;
    if (subFormat != 1 || (bits != 8 && bits != 16))
      return "is " +
             (subFormat == 1 ? std::to_string(bits) + "-bit PCM" : FormatTagText(subFormat, bits)) +
             " in the extensible layout" + kPlaysOnly + kConverts;
    return "has the extensible " + std::to_string(formatBytes) +
           "-byte format chunk; the library reads one of 18 bytes at most (ksound-asset fix "
           "rewrites it)";
  }
  if (tag == 0x11 && channels == 1)
    return std::string("is one-channel IMA ADPCM; the library decodes stereo IMA ADPCM only") +
           kConverts;
  if (tag != 1 && tag != 0x11) return "is " + FormatTagText(tag, bits) + kPlaysOnly + kConverts;
  if (formatBytes > 18)
    return "has a " + std::to_string(formatBytes) +
           "-byte format chunk; the library reads one of 18 bytes at most (ksound-asset fix "
           "rewrites it)";
  if (tag == 0x11 && (blockAlign < 8 || (blockAlign - 8) % 8 != 0))
    return "is IMA ADPCM with a block align of " + std::to_string(blockAlign) +
           " bytes, which has no stereo block layout";
  if (tag == 1 && bits != 8 && bits != 16)
    return "is " + std::to_string(bits) + "-bit PCM; the sound buffer takes 8 or 16 bits" +
           kConverts;

  uint8_t next[8];
  if (std::fread(next, 1, 8, file.get()) < 8) return "ends before its data chunk";
  uint32_t dataBytes = Le32(next + 4);
  if (std::memcmp(next, "data", 4) != 0) {
    const uint32_t size = Le32(next + 4);
    if (size != 4)
      return "has a '" + Tag(next) + "' chunk of " + std::to_string(size) +
             " bytes between the format and data chunks; the library skips one chunk of 4 bytes "
             "(such as 'fact') at most (ksound-asset fix drops it)";
    uint8_t after[8];
    std::fseek(file.get(), 4, SEEK_CUR);
    if (std::fread(after, 1, 8, file.get()) < 8) return "ends before its data chunk";
    if (std::memcmp(after, "data", 4) != 0)
      return "has a '" + Tag(after) + "' chunk after its '" + Tag(next) +
             "' chunk; the library needs the data chunk next (ksound-asset fix drops it)";
    dataBytes = Le32(after + 4);
  }
  const uint32_t rate = Le32(&format[4]);
  if (rate < 100 || rate > 200000)
    return "has a sampling rate of " + std::to_string(rate) +
           " Hz; the sound buffer takes 100 to 200000";
  if (tag == 1 && blockAlign != channels * ((bits + 7) / 8))
    return "has a block align of " + std::to_string(blockAlign) + " bytes, which does not match " +
           std::to_string(channels) + " channels of " + std::to_string(bits) + " bits";
  if (dataBytes < 4)
    return dataBytes == 0
               ? std::string("holds no samples (an empty data chunk)")
               : "holds too few samples: a data chunk of " + std::to_string(dataBytes) +
                     (dataBytes == 1 ? " byte" : " bytes") + ", and the library needs 4 at least";
  // DirectSound's largest buffer; an IMA ADPCM file's data size already
  // counts its decoded PCM.
  constexpr uint32_t kLargestSoundBuffer = 0x0FFFFFFF;
  if (dataBytes > kLargestSoundBuffer)
    return "has a data chunk of " + std::to_string(dataBytes) +
           " bytes, more than one sound buffer holds (" + std::to_string(kLargestSoundBuffer) +
           "); effects are loaded whole";
  return "";
}

}  // namespace ksound_tools
