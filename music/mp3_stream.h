// An MP3 file as the music player plays it: the frames Mp3Reader hands out,
// decoded by the player's KL3AudioDecoder into 16-bit PCM (channels
// interleaved), of which only the track's own samples are given. The same
// code serves the player (KMp3Music), ksound-decode and the decoder's tests.
#pragma once

#include <cstdint>

#include "mp3/kl3_audio_decoder.h"
#include "music/mp3_reader.h"

namespace ksound {

class Mp3Stream {
 public:
  // The PCM of the largest frame: 1152 samples of two 16-bit channels.
  static constexpr uint32_t kLongestFramePcmBytes = 4608;

  // Creates the decoder; without memory for it every Open gives kNoMemory.
  Mp3Stream();
  ~Mp3Stream();
  Mp3Stream(const Mp3Stream&) = delete;
  Mp3Stream& operator=(const Mp3Stream&) = delete;

  // Opens the stream (Mp3Reader::Open) and sets the decoder up for its
  // first header; kNone when it is ready to give PCM.
  Mp3Refusal Open(Mp3Source& source);
  void Close();
  bool IsOpen() const { return reader.IsOpen(); }
  // The stream from its start again, with the decoder set up afresh, so that
  // every pass gives the same PCM; false when it cannot start again.
  bool Rewind();

  // Writes up to capacity bytes of PCM (rounded down to whole sample frames)
  // to destination and gives how many; fewer only where the stream ends.
  // The PCM of each frame is written straight into destination where the
  // whole frame fits there and is all the track's.
  uint32_t ReadPcm(void* destination, uint32_t capacity);

  // Bytes of one sample frame (all channels): 2 or 4.
  uint32_t BlockAlign() const { return static_cast<uint32_t>(2 * reader.Format().channels); }
  const Mp3Reader& Reader() const { return reader; }
  // The decoder, for what a tool reports of it and for tests; null when it
  // could not be created.
  KL3AudioDecoder* Decoder() { return decoder; }

 private:
  // Decodes frame into destination (room for one frame's PCM); false, with
  // the stream ended there, when the decoder refuses it.
  bool Decode(const Mp3Frame& frame, void* destination);

  Mp3Reader reader;
  KL3AudioDecoder* decoder;
  uint32_t framePcmBytes = 0;
  // The part of pending, a frame decoded whole, that is still to be given.
  uint32_t pendingFrom = 0;
  uint32_t pendingTo = 0;
  alignas(16) uint8_t pending[kLongestFramePcmBytes];
};

}  // namespace ksound
