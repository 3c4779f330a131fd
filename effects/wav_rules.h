// Which WAV files load as sound effects, one rule at a time, each with the
// reason it refuses a file by: the rules WavFile::Open applies to the file
// and the sound buffer's rules for the PCM it would hold. The loader acts on
// them (and prints its own lines, as it always has); CheckEffectFile gives
// the verdict with what was read of the file, for the tools to put in words.
#pragma once

#include <cstdint>

#include "ksound/com.h"
#include "ksound/host_file.h"
#include "platform/platform.h"
#include "platform/wave_format_rules.h"

namespace ksound {

// In the order the loader finds them.
enum class WavRefusal {
  kNone,
  kCannotOpen,           // the host file system does not open it
  kEndsInRiffHeader,     // shorter than "RIFF", its size, "WAVE" and one chunk header
  kNotRiffWave,          // no "RIFF" or no "WAVE"
  kFormatChunkNotFirst,  // the first chunk is not "fmt "
  kFormatChunkTooLong,   // more than kLargestFormatChunk bytes
  kEndsInFormatChunk,    // the file ends inside it
  kMonoImaAdpcm,         // one-channel IMA ADPCM (the loader prints a line of its own)
  kImaAdpcmBlockAlign,   // a block align with no stereo IMA ADPCM block layout
  kEncoding,             // neither PCM nor IMA ADPCM
  kEndsBeforeDataChunk,  // the file ends before the data chunk's header is whole
  kNoDataChunk,          // "data" is neither next nor after one chunk of 8 bytes
  kSoundBufferFormat,    // the sound buffer does not take the PCM (WaveFormatFault)
  kSoundBufferSize,      // nor that many bytes of it (BufferBytesFault)
};

// The format chunk is read into a WAVEFORMATEX of this many bytes at most.
constexpr uint32_t kLargestFormatChunk = 18;
// What stands between the format and the data chunk at most: one chunk of
// 4 bytes, as the fact chunk with its sample count, header included.
constexpr uint32_t kSkippedChunkBytes = 8;

WavRefusal FormatChunkRefusal(uint32_t formatChunkBytes);
// The rules on the format tag, for the fields of the format chunk.
WavRefusal EncodingRefusal(uint16_t formatTag, uint16_t channels, uint16_t blockAlign);
// The format of the sound buffer an effect of this format loads into: the
// file's own for PCM, 16-bit stereo at the file's rate for IMA ADPCM.
WAVEFORMATEX EffectBufferFormat(const WAVEFORMATEX& fileFormat);

// What the reader saw of a file, as far as it read: enough to say where and
// how a refused file breaks the rules.
struct WavHeaderFacts {
  uint32_t headerBytes = 0;  // of the first 20 bytes, those the file holds
  char firstChunk[4] = {};   // the chunk at byte 12
  uint32_t formatChunkBytes = 0;
  WAVEFORMATEX format = {};       // as read; past a short chunk 0
  char chunkAfterFormat[4] = {};  // where "data" was looked for first
  char chunkAfterSkip[4] = {};    // and kSkippedChunkBytes later
  uint32_t dataSize = 0;
};

struct WavVerdict {
  WavRefusal refusal = WavRefusal::kNone;
  WaveFormatFault bufferFormatFault = WaveFormatFault::kNone;
  BufferBytesFault bufferBytesFault = BufferBytesFault::kNone;
  WavHeaderFacts facts;
  // The sound buffer's format for the file: its own for PCM, 16-bit stereo
  // for IMA ADPCM (valid when the reader accepted the file).
  WAVEFORMATEX bufferFormat = {};
};

// Whether files loads path as an effect, by the reader's own checks (what
// it prints, it prints) and the sound buffer's rules; kNone when it does.
// A load that passes these can still fail on the device (memory, a lost
// buffer): that is no property of the file.
WavVerdict CheckEffectFile(HostFileSystem* files, const KSoundPathChar* path);

}  // namespace ksound
