/*
 * Decides whether a WAV file can load as an effect and which buffer format it needs. The reader
 * calls the small rules while it parses the headers; CheckEffectFile runs that same reader, then
 * tests the resulting PCM format and size against the sound buffer's rules, stopping at the first
 * refusal.
 */
#include "effects/wav_rules.h"

#include "effects/ima_adpcm.h"
#include "effects/wav_file.h"

namespace ksound {

WavRefusal FormatChunkRefusal(uint32_t formatChunkBytes) {
  // Shorter chunks pass; the upper limit keeps the chunk within the reader's fixed array of that
  // size.
  return formatChunkBytes > kLargestFormatChunk ? WavRefusal::kFormatChunkTooLong
                                                : WavRefusal::kNone;
}

WavRefusal EncodingRefusal(uint16_t formatTag, uint16_t channels, uint16_t blockAlign) {
  if (formatTag == WAVE_FORMAT_IMA_ADPCM) {
    if (channels == 1) return WavRefusal::kMonoImaAdpcm;
    // Block aligns below 8, or whose data part is not whole 8-byte group
    // pairs, have no stereo block layout.
    if (!IsDecodableImaAdpcmBlockAlign(blockAlign)) return WavRefusal::kImaAdpcmBlockAlign;
    return WavRefusal::kNone;
  }
  // PCM passes here whatever its channels and block align.
  return formatTag == WAVE_FORMAT_PCM ? WavRefusal::kNone : WavRefusal::kEncoding;
}

WAVEFORMATEX EffectBufferFormat(const WAVEFORMATEX& fileFormat) {
  if (fileFormat.wFormatTag != WAVE_FORMAT_IMA_ADPCM) return fileFormat;
  WAVEFORMATEX pcm = {};
  pcm.wFormatTag = WAVE_FORMAT_PCM;
  pcm.nChannels = 2;
  pcm.nSamplesPerSec = fileFormat.nSamplesPerSec;
  // Two channels of two bytes make 4 bytes a frame, so 22050 Hz gives 88200, not the file's
  // compressed rate.
  pcm.nAvgBytesPerSec = fileFormat.nSamplesPerSec * 4;
  pcm.nBlockAlign = 4;
  pcm.wBitsPerSample = 16;
  pcm.cbSize = 0;
  return pcm;
}

WavVerdict CheckEffectFile(HostFileSystem* files, const KSoundPathChar* path) {
  WavVerdict verdict;
  WavFile wav;
  // The result can be ignored because refusal records the outcome.
  wav.Open(files, path);
  verdict.refusal = wav.refusal;
  verdict.facts = wav.facts;
  if (verdict.refusal != WavRefusal::kNone) return verdict;
  verdict.bufferFormat = wav.GetPcmFormat();
  verdict.bufferFormatFault = FindWaveFormatFault(verdict.bufferFormat);
  if (verdict.bufferFormatFault != WaveFormatFault::kNone) {
    verdict.refusal = WavRefusal::kSoundBufferFormat;
    return verdict;
  }
  verdict.bufferBytesFault = FindBufferBytesFault(wav.dataSize, verdict.bufferFormat);
  if (verdict.bufferBytesFault != BufferBytesFault::kNone)
    verdict.refusal = WavRefusal::kSoundBufferSize;
  return verdict;
}

}  // namespace ksound
