// The music player's rules for the files it opens, as verdicts with a
// reason: the player prints its own lines from them, and the tools put the
// reason into their words.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ksound/com.h"
#include "ksound/host_file.h"

namespace ksound {

// Why the player does not open a music file; kNone when it opens it.
enum class Mp3Refusal : int32_t {
  kNone,
  // The path does not fit the player's path field (kMusicPathUnits with its
  // terminator): refused before the file system sees it, with no line of
  // the player's own.
  kPathTooLong,
  // The game's file system gives no file for the path (callers print theirs).
  kCannotOpen,
  // Refusals of the first four bytes: "[Sound]\tMp3Music decode head fail %ls\n".
  kEmpty,
  kShorterThanHeader,  // 1 to 3 bytes that, zero-filled, begin no frame
  kId3v2Tag,           // "ID3": a tag before the first frame
  kNoFrameHeader,      // no frame sync word
  kReservedLayer,
  kFreeFormat,  // bit-rate index 0: the header gives no frame length
  kReservedBitrate,
  // Refusals of the decoder's set-up: "[Sound]\tMp3Music decode init fail %ls\n".
  kNotLayerThree,  // Layer I or Layer II
  kReservedSampleRate,
  // Not the file's doing: the player's input window or decoder could not be
  // allocated ("[Sound]\tMP3Music alloc memory failed\n").
  kNoMemory,
};

// Paths of this many UTF-16 units, the terminator included, or more are
// refused.
constexpr size_t kMusicPathUnits = 260;

// kPathTooLong or kNone; a null or empty path is no file at all, which the
// player refuses without a verdict.
Mp3Refusal JudgeMusicPath(const KSoundPathChar* path);

// The verdict on the first bytes of a file (size of them, at least the first
// four when the file has them): the player reads them into a zeroed window
// and takes the first four as the stream's header.
Mp3Refusal JudgeMp3Start(const uint8_t* bytes, size_t size);

// True for the refusals the player reports as a failed header ("decode head
// fail"), false for those of the decoder's set-up ("decode init fail").
bool RefusedAtHeader(Mp3Refusal refusal);

// Whether the player opens the music file at path, by its own rules: the
// path, the file through files, its first bytes. Nothing is printed. A file
// it opens can still end at once (Mp3Reader says where and why).
Mp3Refusal CheckMusicFile(HostFileSystem* files, const KSoundPathChar* path);

}  // namespace ksound
