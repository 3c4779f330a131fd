// The two frame decoders and the main-data reservoir they share.
#include <cstring>

#include "mp3/kl3_audio_decoder.h"

namespace ksound {

namespace {

// Moves the data the frame still needs from earlier frames to the start of
// the reservoir once it is too full to take another frame. main_data_begin
// is at most 511, well inside the fill that triggers this.
void CompactReservoir(KL3AudioDecoder& d) {
  if (d.reservoirFill <= kReservoirCompactAbove) return;
  std::memmove(d.reservoir, d.reservoir + d.frameDataStart, static_cast<size_t>(d.main_data_begin));
  d.frameDataStart = 0;
  d.reservoirFill = d.main_data_begin;
}

// Appends the frame's main data; false when its length is out of range. No
// frame that the bitrate tables describe comes near the free space after a
// compaction; the second test only matters for a frame length handed to
// Setup by a caller that did not get it from ParseHeader.
bool AppendMainData(KL3AudioDecoder& d, const uint8_t* input, int32_t headerBytes) {
  const int32_t length = d.paddedFrameLength - d.crcBytes - headerBytes;
  if (length < 0 || length > kReservoirBytes || length > kReservoirBytes - d.reservoirFill) {
    return false;
  }
  std::memcpy(d.reservoir + d.reservoirFill, input + d.crcBytes + headerBytes,
              static_cast<size_t>(length));
  d.reservoirFill += length;
  // What a granule reads past the data it was given must not be an earlier
  // frame's bytes (they differ on a second pass of a stream): zeros.
  std::memset(d.reservoir + d.reservoirFill, 0, kReservoirGuardBytes);
  return true;
}

// Reads the frame's side information and brings its main data into the
// reservoir. Returns false, with consumed 0, when the frame is refused.
bool TakeFrame(KL3AudioDecoder& d, DecodeResult& result, const uint8_t* input,
               int32_t headerBytes) {
  d.paddedFrameLength = d.frameLength + d.paddingBit;
  result.consumed = d.paddedFrameLength;
  d.frameDataStart = d.reservoirFill - d.main_data_begin;
  CompactReservoir(d);
  if (!AppendMainData(d, input, headerBytes)) {
    result.consumed = 0;
    return false;
  }
  return true;
}

// The frame's main data begins before what the reservoir holds (a stream
// joined in the middle): one frame of silence, and the back end keeps its
// history untouched.
bool ProduceSilenceIfDataMissing(KL3AudioDecoder& d, DecodeResult& result, void* destination) {
  if (d.frameDataStart >= 0) return false;
  std::memset(destination, d.silenceByte, static_cast<size_t>(d.frameOutputBytes));
  result.produced = d.frameOutputBytes;
  return true;
}

}  // namespace

DecodeResult& KL3AudioDecoder::DecodeFrameMpeg1(DecodeResult& result, const uint8_t* input,
                                                void* destination) {
  bitReader.Position(input);
  result.consumed = 0;
  result.produced = 0;
  if (bitReader.ReadBits(12) != 0xFFF) return result;
  const int32_t headerBytes = ParseSideInfoMpeg1();
  if (!TakeFrame(*this, result, input, headerBytes)) return result;
  if (ProduceSilenceIfDataMissing(*this, result, destination)) return result;

  int16_t* pcm = static_cast<int16_t*>(destination);
  bitPosition = 8 * frameDataStart;
  DecodeGranule(pcm, 0);
  DecodeGranule(pcm + granuleOutputBytes / 2, 1);
  result.produced = frameOutputBytes;
  return result;
}

DecodeResult& KL3AudioDecoder::DecodeFrameLsf(DecodeResult& result, const uint8_t* input,
                                              void* destination) {
  bitReader.Position(input);
  result.consumed = 0;
  result.produced = 0;
  const uint32_t sync = bitReader.ReadBits(12);
  isMpeg25 = sync == 0xFFE ? 1 : 0;
  if (sync != 0xFFF && sync != 0xFFE) return result;
  const int32_t headerBytes = ParseSideInfoLsf(lsfGranuleSlot);
  if (!TakeFrame(*this, result, input, headerBytes)) return result;

  // One granule per frame: the slots alternate frame by frame as the two
  // MPEG-1 granules do, so the back end finds the last overlap in the other one.
  if (!ProduceSilenceIfDataMissing(*this, result, destination)) {
    bitPosition = 8 * frameDataStart;
    DecodeGranule(static_cast<int16_t*>(destination), lsfGranuleSlot);
    result.produced = frameOutputBytes;
  }
  lsfGranuleSlot ^= 1;
  return result;
}

}  // namespace ksound
