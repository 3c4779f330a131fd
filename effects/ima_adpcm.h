// Stereo IMA ADPCM (format tag 0x11) to interleaved 16-bit PCM, for effects
// that are decoded whole when they load.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ksound {

// Block aligns the decoder can lay out: a block is an 8-byte stereo header
// followed by 4-byte groups alternating the channels, so B - 8 must be a whole
// number of group pairs.
bool IsDecodableImaAdpcmBlockAlign(uint32_t blockAlign);

// Sample frames in one block of blockAlign bytes: the header's sample and
// two of each byte after it per channel, blockAlign - 7 in all; 0 for a
// block of no more than a header.
uint32_t ImaAdpcmBlockFrames(uint32_t blockAlign);
// The whole blocks whose decoded 16-bit stereo PCM fits in pcmBytes, which
// are the blocks an effect's loader reads for a sound buffer of that size;
// 0 for a block of no more than a header.
uint32_t ImaAdpcmBlocksFitting(uint32_t pcmBytes, uint32_t blockAlign);

// Decodes the whole blocks of source (a trailing partial block is ignored)
// into destination, which must hold blocks x ImaAdpcmBlockFrames x 4 bytes.
// Returns the PCM bytes written; 0 for a block align the decoder cannot lay
// out.
size_t DecodeImaAdpcm(const void* source, size_t sourceBytes, void* destination,
                      uint32_t blockAlign);

}  // namespace ksound
