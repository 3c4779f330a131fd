// Which four bytes begin a frame a stream can hold, how long that frame is
// and what format it plays in: the player's rule, which the tools follow
// through a whole file too (Layer I and II frames included, which end a
// stream but must still be stepped over).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "music/mp3_format.h"

namespace ksound {
namespace {

struct HeaderCase {
  const char* what;
  uint8_t bytes[4];
  int32_t length;  // 0: no frame
  Mp3Format format;
  int32_t frameSamples;
  const char* named;  // VersionName and LayerName
};

// Lengths by the standard's formulas: Layer I 4 x floor(12 x bit rate /
// rate) plus a slot of 4 bytes of padding, Layer II and MPEG-1 Layer III
// floor(144 x bit rate / rate), MPEG-2 and 2.5 Layer III floor(72 x bit
// rate / rate), plus one byte of padding.
const HeaderCase kHeaders[] = {
    {"MPEG-1 Layer III 128 kbit/s 44100 Hz",
     {0xFF, 0xFB, 0x90, 0x64},
     417,
     {Mp3Version::kMpeg1, 3, 44100, 2},
     1152,
     "MPEG-1 Layer III"},
    {"the same, padded",
     {0xFF, 0xFB, 0x92, 0x64},
     418,
     {Mp3Version::kMpeg1, 3, 44100, 2},
     1152,
     "MPEG-1 Layer III"},
    {"MPEG-1 Layer I 384 kbit/s 32000 Hz single channel, padded",
     {0xFF, 0xFF, 0xCA, 0xC0},
     576 + 4,
     {Mp3Version::kMpeg1, 1, 32000, 1},
     384,
     "MPEG-1 Layer I"},
    {"MPEG-1 Layer II 192 kbit/s 48000 Hz, padded",
     {0xFF, 0xFD, 0xA6, 0x00},
     577,
     {Mp3Version::kMpeg1, 2, 48000, 2},
     1152,
     "MPEG-1 Layer II"},
    {"MPEG-2 Layer III 64 kbit/s 22050 Hz single channel, padded",
     {0xFF, 0xF3, 0x82, 0xC0},
     209,
     {Mp3Version::kMpeg2, 3, 22050, 1},
     576,
     "MPEG-2 Layer III"},
    {"MPEG 2.5 Layer III 8 kbit/s 8000 Hz",
     {0xFF, 0xE3, 0x18, 0x44},
     72,
     {Mp3Version::kMpeg25, 3, 8000, 2},
     576,
     "MPEG 2.5 Layer III"},
    {"free format", {0xFF, 0xFB, 0x00, 0x64}, 0, {}, 0, ""},
    {"the reserved layer", {0xFF, 0xF9, 0x90, 0x64}, 0, {}, 0, ""},
    {"the reserved bit rate", {0xFF, 0xFB, 0xF0, 0x64}, 0, {}, 0, ""},
    {"the reserved sampling rate", {0xFF, 0xFB, 0x9C, 0x64}, 0, {}, 0, ""},
    {"MPEG 2.5's sync word with the MPEG-1 bit", {0xFF, 0xEB, 0x90, 0x64}, 0, {}, 0, ""},
    {"no sync word", {0x49, 0x44, 0x33, 0x04}, 0, {}, 0, ""},
};

TEST(Mp3FormatTest, FrameLengthFormatAndSamplesOfEachHeader) {
  for (const HeaderCase& item : kHeaders) {
    SCOPED_TRACE(item.what);
    FrameHeader header;
    ASSERT_EQ(FrameLengthAt(item.bytes, header), item.length);
    if (item.length == 0) continue;
    const Mp3Format format = FormatOf(header);
    EXPECT_TRUE(format == item.format)
        << VersionName(format.version) << " layer " << format.layer << ", " << format.sampleRate
        << " Hz, " << format.channels << " channels";
    EXPECT_EQ(format.FrameSamples(), item.frameSamples);
    EXPECT_EQ(std::string(VersionName(format.version)) + " " + LayerName(format.layer), item.named);
  }
}

TEST(Mp3FormatTest, AnyFieldOfTheFormatMakesAnother) {
  const Mp3Format first{Mp3Version::kMpeg1, 3, 44100, 2};
  const Mp3Format others[] = {{Mp3Version::kMpeg2, 3, 44100, 2},
                              {Mp3Version::kMpeg1, 2, 44100, 2},
                              {Mp3Version::kMpeg1, 3, 48000, 2},
                              {Mp3Version::kMpeg1, 3, 44100, 1}};
  for (const Mp3Format& other : others) {
    EXPECT_TRUE(first != other);
    EXPECT_FALSE(first == other);
  }
  EXPECT_TRUE(first == (Mp3Format{Mp3Version::kMpeg1, 3, 44100, 2}));
}

}  // namespace
}  // namespace ksound
