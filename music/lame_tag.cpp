#include "music/lame_tag.h"

#include <cstring>

#include "core/byte_order.h"

namespace ksound {
namespace {

// The tag follows the header, its CRC and side information of the frame.
constexpr int32_t kHeaderBytes = 4;
constexpr int32_t kCrcBytes = 2;
int32_t SideInformationBytes(const FrameHeader& header) {
  const bool single = header.mode == 3;
  if (header.versionBit == 1) return single ? 17 : 32;
  return single ? 9 : 17;
}

// The Xing fields after the four-letter name: flags, then each field the
// flags name, in this order.
constexpr uint32_t kHasFrames = 0x1;
constexpr uint32_t kHasBytes = 0x2;
constexpr uint32_t kHasTableOfContents = 0x4;
constexpr uint32_t kHasQuality = 0x8;
constexpr int32_t kTableOfContentsBytes = 100;

// The LAME extension: 36 bytes after the Xing fields.
constexpr int32_t kLameExtensionBytes = 36;
constexpr int32_t kLameDelayAndPaddingAt = 21;  // 12 bits each, delay first
constexpr int32_t kLameChecksumAt = 34;         // of the frame's bytes before it

// CRC-16 with the reflected polynomial 0xA001 and start value 0, the
// checksum LAME stores over the bytes of its tag frame.
uint16_t TagChecksum(const uint8_t* bytes, int32_t count) {
  uint32_t crc = 0;
  for (int32_t i = 0; i < count; ++i) {
    crc ^= bytes[i];
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) != 0 ? (crc >> 1) ^ 0xA001 : crc >> 1;
  }
  return static_cast<uint16_t>(crc);
}

}  // namespace

Mp3TagFrame ReadTagFrame(const uint8_t* frame, int32_t length, const FrameHeader& header) {
  Mp3TagFrame tag;
  if (header.layerCode != 1) return tag;
  int32_t at =
      kHeaderBytes + (header.protectionBit == 0 ? kCrcBytes : 0) + SideInformationBytes(header);
  if (at + 8 > length) return tag;
  if (std::memcmp(frame + at, "Xing", 4) != 0 && std::memcmp(frame + at, "Info", 4) != 0)
    return tag;
  tag.present = true;
  const uint32_t flags = BigEndian32(frame + at + 4);
  at += 8;
  if ((flags & kHasFrames) != 0) {
    if (at + 4 > length) return tag;
    tag.frames = BigEndian32(frame + at);
    at += 4;
  }
  if ((flags & kHasBytes) != 0) at += 4;
  if ((flags & kHasTableOfContents) != 0) at += kTableOfContentsBytes;
  if ((flags & kHasQuality) != 0) at += 4;
  if (at + kLameExtensionBytes > length) return tag;
  const uint8_t* lame = frame + at;
  const uint16_t stored =
      static_cast<uint16_t>(lame[kLameChecksumAt] << 8 | lame[kLameChecksumAt + 1]);
  if (TagChecksum(frame, at + kLameChecksumAt) != stored) return tag;
  const uint8_t* padding = lame + kLameDelayAndPaddingAt;
  tag.gapless = true;
  tag.encoderDelay = padding[0] << 4 | padding[1] >> 4;
  tag.encoderPadding = (padding[1] & 0x0F) << 8 | padding[2];
  return tag;
}

}  // namespace ksound
