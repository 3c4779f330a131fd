/*
 * Turns the library's refusal codes into clauses that say what is wrong with a file and, where
 * possible, what to do about it. A code alone is often too coarse, so the file is opened again and
 * its first bytes are read for details such as the real format, a chunk's size or the place of the
 * first frame header. Music goes through ExplainMusicRefusal and effects through
 * ExplainEffectRefusal; both use RecogniseFile to name a file of another kind. In the helpers an
 * empty string means that they have nothing to say, and the caller goes on to its next
 * explanation.
 */
#include "refusal_reasons.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "core/byte_order.h"
#include "core/utf16.h"
#include "mp3/frame_header.h"
#include "music/mp3_acceptance.h"
#include "music/mp3_format.h"
#include "platform/wave_format_rules.h"
#include "riff_tags.h"

namespace ksound_tools {
namespace {

// How far an MP3 is searched for its first frame header.
constexpr size_t kSyncSearchBytes = 1 << 20;
constexpr char kFixStrips[] = "ksound-asset fix strips it";

// Lets File close itself on every return path; unique_ptr does not call the closer for a null
// pointer, so a failed fopen needs no special care.
struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Reads from the current position, which need not be the start of the file. The result is cut to
// the bytes that came, so callers must check its size before indexing.
std::vector<uint8_t> ReadStart(std::FILE* file, size_t count) {
  std::vector<uint8_t> bytes(count);
  bytes.resize(std::fread(bytes.data(), 1, count, file));
  return bytes;
}

// False when the bytes end before the text does, so short files need no size check by the caller.
bool StartsWith(const std::vector<uint8_t>& bytes, const char* text, size_t at = 0) {
  const size_t n = std::strlen(text);
  return bytes.size() >= at + n && std::memcmp(bytes.data() + at, text, n) == 0;
}

// A header the player opens a stream with, by its own rule.
bool IsLayerThreeStart(const uint8_t* p) {
  // Reads four bytes at p, which the callers make sure are there.
  return ksound::JudgeMp3Start(p, 4) == ksound::Mp3Refusal::kNone;
}

// Control characters other than 0x09 to 0x0D rule text out. Bytes from 0x80 up are let through, so
// text in UTF-8 or an 8-bit code page still counts.
bool LooksLikeText(const std::vector<uint8_t>& bytes) {
  if (bytes.empty()) return false;
  for (const uint8_t byte : bytes)
    if (byte < 0x09 || (byte > 0x0D && byte < 0x20)) return false;
  return true;
}

// A null result makes FormatTagText fall back to the bare tag number.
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
    case kExtensibleFormatTag:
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

// The first header's refusal, when the player's reason is about it.
std::string DescribeFrameHeaderProblem(const uint8_t* p, ksound::Mp3Refusal refusal) {
  // p must point at a whole header for the layer case, which parses it again. Refusals not about
  // the header's fields give "", which sends ExplainMusicRefusal on to its search.
  switch (refusal) {
    case ksound::Mp3Refusal::kNotLayerThree: {
      ksound::FrameHeader header;
      header.ParseHeader(p);
      return std::string("is MPEG audio ") + ksound::LayerName(ksound::FormatOf(header).layer) +
             "; the library plays Layer III only (convert it, e.g. with lame)";
    }
    case ksound::Mp3Refusal::kReservedSampleRate:
      return "begins with a frame header of the reserved sampling rate";
    case ksound::Mp3Refusal::kFreeFormat:
      return "is free-format MPEG audio, which the library does not play (re-encode it at a "
             "fixed bit rate)";
    case ksound::Mp3Refusal::kReservedBitrate:
      return "begins with a frame header of a reserved bit rate";
    case ksound::Mp3Refusal::kReservedLayer:
      return "begins with a frame header of the reserved layer";
    default:
      return "";
  }
}

}  // namespace

std::string ChannelCountProblem(int64_t channels) {
  // The sign is tested before the cast, since -1 would turn into 4294967295.
  if (channels > 0 && ksound::IsBufferChannelCount(static_cast<uint32_t>(channels))) return "";
  return "has " + std::to_string(channels) +
         " channels; the library plays one or two (mix it down first)";
}

// Callers compare the returned phrases literally, so a change of wording here must be made in them
// too. The result is "" both for a file that cannot be opened and for one of unknown kind.
std::string RecogniseFile(const std::string& path) {
  File file(std::fopen(path.c_str(), "rb"));
  if (!file) return "";
  const std::vector<uint8_t> bytes = ReadStart(file.get(), 512);
  if (StartsWith(bytes, "RIFF") && StartsWith(bytes, "WAVE", 8)) return "a WAV file";
  // A leading ID3 tag is enough to call the file MP3, even though the player refuses to start at
  // one.
  if (StartsWith(bytes, "ID3") || (bytes.size() >= 4 && IsLayerThreeStart(bytes.data())))
    return "an MP3 file";
  if (StartsWith(bytes, "FORM") && (StartsWith(bytes, "AIFF", 8) || StartsWith(bytes, "AIFC", 8)))
    return "an AIFF file";
  if (StartsWith(bytes, "fLaC")) return "a FLAC file";
  if (StartsWith(bytes, "OggS")) return "an Ogg file";
  // Comes after the signatures because it is the loosest test: the first bytes of a tagged format
  // could pass for text.
  if (LooksLikeText(bytes)) return "text";
  return "";
}

std::string ExplainMusicRefusal(const std::string& path) {
  // The path is judged before the file is opened, so a name the player cannot take is reported
  // even if the content is fine.
  ksound::Mp3Refusal refusal = ksound::JudgeMusicPath(ksound::Utf8ToUtf16(path).c_str());
  if (refusal == ksound::Mp3Refusal::kNone) {
    File file(std::fopen(path.c_str(), "rb"));
    if (!file) return "cannot be read";
    const std::vector<uint8_t> start = ReadStart(file.get(), 4);
    // The real count is passed on, so a file of fewer than four bytes is judged as short and not
    // read past its end.
    refusal = ksound::JudgeMp3Start(start.data(), start.size());
  }
  return refusal == ksound::Mp3Refusal::kNone ? "" : ExplainMusicRefusal(path, refusal);
}

// Takes a refusal already made and looks for the most telling reason. Faults that need no content
// come first, then a file of another kind, then a faulty first header, and last a search for a
// later header.
std::string ExplainMusicRefusal(const std::string& path, ksound::Mp3Refusal refusal) {
  if (refusal == ksound::Mp3Refusal::kPathTooLong)
    return "has a path of " + std::to_string(ksound::Utf8ToUtf16(path).size()) +
           " characters; the music player takes " + std::to_string(ksound::kMusicPathUnits - 1) +
           " at most";
  if (refusal == ksound::Mp3Refusal::kNoMemory) return "could not be checked: out of memory";
  File file(std::fopen(path.c_str(), "rb"));
  if (!file || refusal == ksound::Mp3Refusal::kCannotOpen) return "cannot be read";
  std::vector<uint8_t> start = ReadStart(file.get(), 10);
  if (refusal == ksound::Mp3Refusal::kEmpty) return "is empty";
  if (refusal == ksound::Mp3Refusal::kId3v2Tag)
    return std::string("begins with an ID3v2 tag; the library needs a frame header at byte 0 (") +
           kFixStrips + ")";
  // Asked before the header is described, because a WAV or text file renamed to .mp3 is better
  // told by its kind than by a missing frame header.
  const std::string kind = RecogniseFile(path);
  if (!kind.empty() && kind != "an MP3 file") return "is " + kind + ", not MP3 music";
  if (refusal == ksound::Mp3Refusal::kShorterThanHeader)
    return "is too short for an MPEG audio frame header";
  std::string header = DescribeFrameHeaderProblem(start.data(), refusal);
  if (!header.empty()) return header;

  // Somewhere later, perhaps: say where, so that the junk can be judged.
  std::fseek(file.get(), 0, SEEK_SET);
  const std::vector<uint8_t> window = ReadStart(file.get(), kSyncSearchBytes);
  // Starts at 1, as the header at byte 0 has been refused already. The bound keeps four bytes
  // readable: in a window of 10 bytes the last place tried is 6.
  for (size_t at = 1; at + 4 <= window.size(); ++at) {
    // The test for 0xFF, with which a frame header begins, spares the full judgement at most
    // positions. With three bytes of junk before the first header, the message names byte 3.
    if (window[at] != 0xFF || !IsLayerThreeStart(&window[at])) continue;
    return "does not begin with an MPEG audio frame header; the first one is at byte " +
           std::to_string(at) + " (" + kFixStrips + ")";
  }
  return "holds no MPEG audio Layer III frame header in its first megabyte";
}

namespace {

constexpr char kConverts[] = " (ksound-asset fix converts it to 16-bit PCM)";
// One rule, in whatever layout the format comes.
constexpr char kPlaysOnly[] = "; the library plays 8- and 16-bit PCM and stereo IMA ADPCM only";

// The fields of a format chunk that the explanations name.
struct FormatFields {
  uint16_t tag = 0;
  uint16_t channels = 0;
  uint16_t blockAlign = 0;
  uint16_t bits = 0;
  // Filled by ReadLongFormatChunk only; FieldsOf leaves it 0.
  uint16_t subFormat = 0;  // of the extensible layout
  uint32_t chunkBytes = 0;
};

FormatFields FieldsOf(const ksound::WavHeaderFacts& facts) {
  FormatFields fields;
  fields.tag = facts.format.wFormatTag;
  fields.channels = facts.format.nChannels;
  fields.blockAlign = facts.format.nBlockAlign;
  fields.bits = facts.format.wBitsPerSample;
  fields.chunkBytes = facts.formatChunkBytes;
  return fields;
}

// A format chunk longer than the library reads is looked into all the same:
// the encoding in it says more about what to do than its length.
bool ReadLongFormatChunk(const std::string& path, uint32_t chunkBytes, FormatFields& fields) {
  File file(std::fopen(path.c_str(), "rb"));
  // The format chunk's content begins at byte 20 when it is the first chunk: 12 bytes of RIFF
  // header, then 4 of tag and 4 of size.
  if (!file || std::fseek(file.get(), 20, SEEK_SET) != 0) return false;
  // The cap keeps a huge size given by the file from becoming a huge allocation; the fields used
  // end at byte 26.
  const size_t wanted = std::min<uint32_t>(chunkBytes, 64);
  const std::vector<uint8_t> format = ReadStart(file.get(), wanted);
  // Fewer bytes than wanted means the file stops inside the chunk, which the caller reports. 16
  // bytes are the least that hold the fields read below.
  if (format.size() < wanted || format.size() < 16) return false;
  fields.tag = ksound::LittleEndian16(&format[0]);
  fields.channels = ksound::LittleEndian16(&format[2]);
  fields.blockAlign = ksound::LittleEndian16(&format[12]);
  fields.bits = ksound::LittleEndian16(&format[14]);
  // In the extensible layout the subformat GUID begins at byte 24, and its first two bytes carry
  // the format tag.
  fields.subFormat = format.size() >= 26 ? ksound::LittleEndian16(&format[24]) : 0;
  fields.chunkBytes = chunkBytes;
  return true;
}

// "20-byte format chunk; the library reads one of 18 bytes at most ...".
std::string TooLongFormatChunk(uint32_t chunkBytes) {
  return std::to_string(chunkBytes) + "-byte format chunk; the library reads one of " +
         std::to_string(ksound::kLargestFormatChunk) +
         " bytes at most (ksound-asset fix rewrites it)";
}

// What the library has against the encoding of these fields, by its own
// rules, whatever else it refuses first; "" when nothing.
std::string EncodingProblem(const FormatFields& format) {
  // The channel count goes first, as it is a fault in whichever encoding the file has.
  std::string channels = ChannelCountProblem(format.channels);
  if (!channels.empty()) return channels;
  if (format.tag == kExtensibleFormatTag) {
    const bool plainPcm = format.subFormat == WAVE_FORMAT_PCM;
    // A 24-bit extensible file is told that its PCM width is the trouble. At 16 bits the encoding
    // is playable, so only the length of the chunk is left to blame.
    if (!plainPcm || !ksound::IsBufferSampleWidth(format.bits))
      return "is " +
             (plainPcm ? std::to_string(format.bits) + "-bit PCM"
                       : FormatTagText(format.subFormat, format.bits)) +
             " in the extensible layout" + kPlaysOnly + kConverts;
    return "has the extensible " + TooLongFormatChunk(format.chunkBytes);
  }
  const ksound::WavRefusal encoding =
      ksound::EncodingRefusal(format.tag, format.channels, format.blockAlign);
  if (encoding == ksound::WavRefusal::kMonoImaAdpcm)
    return std::string("is one-channel IMA ADPCM; the library decodes stereo IMA ADPCM only") +
           kConverts;
  // For tag 0x0003 with 32 bits this begins "is 32-bit floating point (format tag 0x3)".
  if (encoding == ksound::WavRefusal::kEncoding)
    return "is " + FormatTagText(format.tag, format.bits) + kPlaysOnly + kConverts;
  // Placed after the encoding tests, so that a long chunk is blamed only when the encoding in it
  // is one the library plays.
  if (ksound::FormatChunkRefusal(format.chunkBytes) != ksound::WavRefusal::kNone)
    return "has a " + TooLongFormatChunk(format.chunkBytes);
  if (encoding == ksound::WavRefusal::kImaAdpcmBlockAlign)
    return "is IMA ADPCM with a block align of " + std::to_string(format.blockAlign) +
           " bytes, which has no stereo block layout";
  // EncodingRefusal is not given the sample width, so PCM of 24 bits, say, is caught here.
  if (format.tag == WAVE_FORMAT_PCM && !ksound::IsBufferSampleWidth(format.bits))
    return "is " + std::to_string(format.bits) + "-bit PCM; the sound buffer takes 8 or 16 bits" +
           kConverts;
  return "";
}

// A file the library does not take for a RIFF WAVE file at all.
std::string NotAWavEffect(const std::string& path, const ksound::WavHeaderFacts& facts) {
  if (facts.headerBytes == 0) return "is empty";
  File file(std::fopen(path.c_str(), "rb"));
  const std::vector<uint8_t> bytes = file ? ReadStart(file.get(), 12) : std::vector<uint8_t>();
  // Fewer than 12 bytes that start with RIFF are a cut-off header. A RIFF file of another form,
  // such as AVI, goes on to the tests below.
  if (StartsWith(bytes, "RIFF") && (bytes.size() < 12 || StartsWith(bytes, "WAVE", 8)))
    return "ends inside its RIFF header (" + std::to_string(facts.headerBytes) + " bytes)";
  const std::string kind = RecogniseFile(path);
  if (kind == "an AIFF file" || kind == "a FLAC file")
    return "is " + kind + ", not WAV (ksound-asset fix converts it)";
  return kind.empty() ? "is not a RIFF WAVE file" : "is " + kind + ", not a WAV effect";
}

// The chunk where the data chunk should be, and its size as the file gives it.
std::string ChunkBeforeData(const std::string& path, const ksound::WavHeaderFacts& facts) {
  const std::string tag = ChunkTagText(reinterpret_cast<const uint8_t*>(facts.chunkAfterFormat));
  // Stays zero if the read fails, and the message then gives a size of 0 bytes.
  uint8_t size[4] = {};
  File file(std::fopen(path.c_str(), "rb"));
  // Skips to the size field of the chunk after the format chunk: 20 bytes up to the format
  // content, the content itself, then 4 for the next tag. With a 16-byte format chunk this is byte
  // 40.
  const long at = 20 + static_cast<long>(facts.formatChunkBytes) + 4;
  const bool read = file && std::fseek(file.get(), at, SEEK_SET) == 0 &&
                    std::fread(size, 1, sizeof size, file.get()) == sizeof size;
  // Header excluded: what the one chunk the library skips may hold.
  constexpr uint32_t kSkippedContent = ksound::kSkippedChunkBytes - 4;
  // A size other than the one the library skips puts the blame on this chunk. If the size fits,
  // the chunk was acceptable and the one after it is at fault, as told below.
  if (!read || ksound::LittleEndian32(size) != kSkippedContent)
    return "has a '" + tag + "' chunk of " + std::to_string(ksound::LittleEndian32(size)) +
           " bytes between the format and data chunks; the library skips one chunk of " +
           std::to_string(kSkippedContent) +
           " bytes (such as 'fact') at most (ksound-asset fix drops it)";
  return "has a '" + ChunkTagText(reinterpret_cast<const uint8_t*>(facts.chunkAfterSkip)) +
         "' chunk after its '" + tag +
         "' chunk; the library needs the data chunk next (ksound-asset fix drops it)";
}

// Expects a refusal of the buffer's format or size, with the facts already read from the file.
std::string SoundBufferProblem(const ksound::WavVerdict& verdict) {
  const WAVEFORMATEX& format = verdict.facts.format;
  const uint32_t dataBytes = verdict.facts.dataSize;
  if (verdict.refusal == ksound::WavRefusal::kSoundBufferFormat) {
    // A format fault other than the rate is told as a block align that does not match, as for
    // 16-bit stereo with 2 bytes where 4 are needed.
    if (verdict.bufferFormatFault == ksound::WaveFormatFault::kRate)
      return "has a sampling rate of " + std::to_string(format.nSamplesPerSec) +
             " Hz; the sound buffer takes " + std::to_string(ksound::kLowestBufferRate) + " to " +
             std::to_string(ksound::kHighestBufferRate);
    return "has a block align of " + std::to_string(format.nBlockAlign) +
           " bytes, which does not match " + std::to_string(format.nChannels) + " channels of " +
           std::to_string(format.wBitsPerSample) + " bits (ksound-asset fix rewrites it)";
  }
  if (dataBytes == 0) return "holds no samples (an empty data chunk)";
  // The size has been refused already, so a size within the upper limit can only be too small.
  if (dataBytes <= ksound::kLargestBufferBytes)
    return "holds too few samples: a data chunk of " + std::to_string(dataBytes) +
           (dataBytes == 1 ? " byte" : " bytes") + ", and the library needs " +
           std::to_string(ksound::kSmallestBufferBytes) + " at least";
  // An IMA ADPCM file's data size already counts its decoded PCM.
  return "has a data chunk of " + std::to_string(dataBytes) +
         " bytes, more than one sound buffer holds (" +
         std::to_string(ksound::kLargestBufferBytes) + " bytes); effects are loaded whole";
}

}  // namespace

// Works in two passes. The first answers refusals made before the format chunk could be read
// whole, when the format facts cannot be relied on; the second runs once the encoding has been
// found playable.
std::string ExplainEffectRefusal(const std::string& path, const ksound::WavVerdict& verdict) {
  using ksound::WavRefusal;
  const ksound::WavHeaderFacts& facts = verdict.facts;
  switch (verdict.refusal) {
    case WavRefusal::kNone:
      return "";
    case WavRefusal::kCannotOpen:
      return "cannot be read";
    case WavRefusal::kEndsInRiffHeader:
    case WavRefusal::kNotRiffWave:
      return NotAWavEffect(path, facts);
    case WavRefusal::kFormatChunkNotFirst:
      return "begins with a '" + ChunkTagText(reinterpret_cast<const uint8_t*>(facts.firstChunk)) +
             "' chunk; the library needs the format chunk first (ksound-asset fix moves it)";
    case WavRefusal::kFormatChunkTooLong: {
      FormatFields fields;
      // A failed reopening or seek gives the same answer as a file that is cut short.
      if (!ReadLongFormatChunk(path, facts.formatChunkBytes, fields))
        return "ends inside its format chunk";
      // EncodingProblem also tests the chunk's length, so a playable encoding still gets a reason
      // here.
      return EncodingProblem(fields);
    }
    case WavRefusal::kEndsInFormatChunk:
      return "ends inside its format chunk";
    default:
      break;
  }
  // The format chunk was read: a problem with the encoding is told before
  // one with the file's layout, which ksound-asset fix can mend.
  std::string encoding = EncodingProblem(FieldsOf(facts));
  if (!encoding.empty()) return encoding;
  switch (verdict.refusal) {
    case WavRefusal::kEndsBeforeDataChunk:
      return "ends before its data chunk";
    case WavRefusal::kNoDataChunk:
      return ChunkBeforeData(path, facts);
    case WavRefusal::kSoundBufferFormat:
    case WavRefusal::kSoundBufferSize:
      return SoundBufferProblem(verdict);
    // Refusals of the encoding itself have been answered by EncodingProblem above.
    default:
      return "";
  }
}

}  // namespace ksound_tools
