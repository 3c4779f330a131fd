/*
 * Judges whether a music file can be played from its path length and first four bytes, giving a
 * reason for each refusal. CheckMusicFile runs the path check before opening anything, then passes
 * the bytes it read to JudgeMp3Start. There a failed header parse is sorted into its cause, and a
 * parsed header still has to pass the decoder's set-up rules.
 */
#include "music/mp3_acceptance.h"

#include <cstring>

#include "mp3/frame_header.h"
#include "mp3/kl3_audio_decoder.h"

namespace ksound {

Mp3Refusal JudgeMusicPath(const KSoundPathChar* path) {
  if (path == nullptr) return Mp3Refusal::kNone;
  // The bound stops the scan at 260 units even without a terminator: 259 units pass, 260 are
  // refused.
  size_t length = 0;
  while (length < kMusicPathUnits && path[length] != 0) ++length;
  return length >= kMusicPathUnits ? Mp3Refusal::kPathTooLong : Mp3Refusal::kNone;
}

Mp3Refusal JudgeMp3Start(const uint8_t* bytes, size_t size) {
  uint8_t start[4] = {0, 0, 0, 0};
  if (size > 0) std::memcpy(start, bytes, size < 4 ? size : 4);
  FrameHeader header;
  // The order decides the reason: a three-byte "ID3" counts as a tag, not as too short. Size
  // matters only after parsing fails, so FF FB 90, zero-filled, passes as a header.
  if (header.ParseHeader(start) == 0) {
    if (size == 0) return Mp3Refusal::kEmpty;
    if (size >= 3 && std::memcmp(start, "ID3", 3) == 0) return Mp3Refusal::kId3v2Tag;
    if (size < 4) return Mp3Refusal::kShorterThanHeader;
    if (header.syncWord != 0xFFF && header.syncWord != 0xFFE) return Mp3Refusal::kNoFrameHeader;
    if (header.layerCode == 0) return Mp3Refusal::kReservedLayer;
    if (header.bitrateIndex == 0) return Mp3Refusal::kFreeFormat;
    return Mp3Refusal::kReservedBitrate;
  }
  switch (FindSetupRefusal(header)) {
    case SetupRefusal::kNotLayerThree:
      return Mp3Refusal::kNotLayerThree;
    case SetupRefusal::kReservedSampleRate:
      return Mp3Refusal::kReservedSampleRate;
    case SetupRefusal::kNone:
      break;
  }
  return Mp3Refusal::kNone;
}

bool RefusedAtHeader(Mp3Refusal refusal) {
  switch (refusal) {
    case Mp3Refusal::kEmpty:
    case Mp3Refusal::kShorterThanHeader:
    case Mp3Refusal::kId3v2Tag:
    case Mp3Refusal::kNoFrameHeader:
    case Mp3Refusal::kReservedLayer:
    case Mp3Refusal::kFreeFormat:
    case Mp3Refusal::kReservedBitrate:
      return true;
    default:
      return false;
  }
}

Mp3Refusal CheckMusicFile(HostFileSystem* files, const KSoundPathChar* path) {
  if (JudgeMusicPath(path) != Mp3Refusal::kNone) return Mp3Refusal::kPathTooLong;
  if (files == nullptr || path == nullptr || path[0] == 0) return Mp3Refusal::kCannotOpen;
  HostFile* file = files->OpenHostFile(path);
  if (file == nullptr) return Mp3Refusal::kCannotOpen;
  uint8_t start[4];
  uint32_t got = file->Read(start, sizeof start);
  if (got > sizeof start) got = sizeof start;
  file->Release();
  return JudgeMp3Start(start, got);
}

}  // namespace ksound
