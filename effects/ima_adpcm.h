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

// Decodes the whole blocks of source (a trailing partial block is ignored)
// into destination, which must hold blocks x (blockAlign - 7) x 4 bytes.
// Returns the PCM bytes written; 0 for a block align the decoder cannot lay
// out.
size_t DecodeImaAdpcm(const void* source, size_t sourceBytes, void* destination,
                      uint32_t blockAlign);

}  // namespace ksound
