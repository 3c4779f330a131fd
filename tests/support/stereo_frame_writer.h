// Composes joint-stereo Layer III frames whose content is chosen line by
// line: scale factors written in the order the standard reads them, and
// spectra of values -1, 0 and 1 coded with count1 table B (no big values), so
// that any pattern of such values can sit on any line below the big-value
// limit. MPEG-1 frames are 44100 Hz at 320 kbit/s with both granules alike,
// MPEG-2 frames 22050 Hz at 160 kbit/s: room for every line of both channels.
#pragma once

#include <cstdint>
#include <vector>

#include "support/mp3_frame_writer.h"

namespace ksound {

enum class BlockKind { kLong, kShort, kMixed };

// The standard's band widths, [MPEG-1 44100 Hz, MPEG-2 22050 Hz].
constexpr int kLongWidths[2][22] = {
    {4, 4, 4, 4, 4, 4, 6, 6, 8, 8, 10, 12, 16, 20, 24, 28, 34, 42, 50, 54, 76, 158},
    {6, 6, 6, 6, 6, 6, 8, 10, 12, 14, 16, 20, 24, 28, 32, 38, 46, 52, 60, 68, 58, 54}};
constexpr int kShortWidths[2][13] = {{4, 4, 4, 4, 6, 8, 10, 12, 14, 18, 22, 30, 56},
                                     {4, 4, 4, 6, 6, 8, 10, 14, 18, 26, 32, 42, 18}};

// Where a stream line of a granule lands and what it belongs to.
struct LinePlace {
  int line;  // interleaved line, as the decoder holds the spectrum
  bool isLong;
  int band;
  int window;  // short lines
};

// Every stream line of a granule of the block kind, in stream order.
inline std::vector<LinePlace> PlaceLines(bool lsf, BlockKind kind) {
  std::vector<LinePlace> places;
  const int longBands =
      kind == BlockKind::kLong ? 22 : (kind == BlockKind::kMixed ? (lsf ? 6 : 8) : 0);
  int line = 0;
  for (int b = 0; b < longBands; ++b) {
    for (int k = 0; k < kLongWidths[lsf][b]; ++k, ++line) places.push_back({line, true, b, 0});
  }
  if (kind == BlockKind::kLong) return places;
  int windowStart = 0;  // start of the band within one window
  for (int s = 0; s < 13; ++s) {
    const int width = kShortWidths[lsf][s];
    if (s >= (kind == BlockKind::kMixed ? 3 : 0)) {
      for (int w = 0; w < 3; ++w) {
        for (int k = 0; k < width; ++k)
          places.push_back({3 * windowStart + 3 * k + w, false, s, w});
      }
    }
    windowStart += width;
  }
  return places;
}

// One scale factor as written: its index in the decoder's layout (long band
// b at b, short band s of window w at 23 + 13 w + s) and its field length.
struct ScaleFactorField {
  int index;
  int bits;
};

namespace stereo_frame_detail {

inline void AddLong(std::vector<ScaleFactorField>& order, int first, int count, int bits) {
  for (int b = first; b < first + count; ++b) order.push_back({b, bits});
}

// Band by band, and within a band window 0, 1, 2.
inline void AddShort(std::vector<ScaleFactorField>& order, int first, int count, int bits) {
  for (int s = first; s < first + count; ++s) {
    for (int w = 0; w < 3; ++w) order.push_back({23 + 13 * w + s, bits});
  }
}

}  // namespace stereo_frame_detail

// MPEG-1, granule 0 or a granule 1 with scfsi 0: (slen1, slen2) from
// scalefac_compress by the standard's table.
inline std::vector<ScaleFactorField> Mpeg1ScaleFactorOrder(BlockKind kind, int scalefac_compress) {
  static const int kSlen[16][2] = {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {3, 0}, {1, 1}, {1, 2}, {1, 3},
                                   {2, 1}, {2, 2}, {2, 3}, {3, 1}, {3, 2}, {3, 3}, {4, 2}, {4, 3}};
  const int slen1 = kSlen[scalefac_compress][0], slen2 = kSlen[scalefac_compress][1];
  std::vector<ScaleFactorField> order;
  using namespace stereo_frame_detail;
  if (kind == BlockKind::kLong) {
    AddLong(order, 0, 11, slen1);
    AddLong(order, 11, 10, slen2);
  } else {
    if (kind == BlockKind::kMixed) {
      AddLong(order, 0, 8, slen1);
      AddShort(order, 3, 3, slen1);
    } else {
      AddShort(order, 0, 6, slen1);
    }
    AddShort(order, 6, 6, slen2);
  }
  return order;
}

// The MPEG-2 intensity channel's layouts 3, 4 and 5: the standard's band
// counts per group, by block kind, and its scalefac_compress for the field
// lengths slen (layout 3: each below 6, the first below 5; layout 4: each
// below 4; layout 5: the first below 4, the second below 3, the third 0).
inline std::vector<ScaleFactorField> LsfIntensityScaleFactorOrder(BlockKind kind, int layout,
                                                                  const int slen[3]) {
  static const int kBandCounts[3][3][4] = {
      {{7, 7, 7, 0}, {4, 4, 4, 0}, {6, 5, 4, 0}},
      {{6, 6, 6, 3}, {4, 3, 3, 2}, {6, 4, 3, 2}},
      {{8, 8, 5, 0}, {5, 4, 3, 0}, {6, 6, 3, 0}},
  };
  const int* counts = kBandCounts[layout - 3][static_cast<int>(kind)];
  std::vector<ScaleFactorField> order;
  using namespace stereo_frame_detail;
  int band = kind == BlockKind::kMixed ? 3 : 0;
  for (int g = 0; g < 4; ++g) {
    const int bits = g < 3 ? slen[g] : 0;
    if (kind == BlockKind::kLong) {
      AddLong(order, band, counts[g], bits);
    } else if (kind == BlockKind::kShort || g > 0) {
      AddShort(order, band, counts[g], bits);
    } else {
      AddLong(order, 0, counts[0], bits);  // a mixed block's long part
      continue;
    }
    band += counts[g];
  }
  return order;
}

inline int32_t LsfIntensityCompress(int layout, const int slen[3], int intensity_scale) {
  int32_t i = 0;
  if (layout == 3) i = slen[0] * 36 + slen[1] * 6 + slen[2];
  if (layout == 4) i = 180 + slen[0] * 16 + slen[1] * 4 + slen[2];
  if (layout == 5) i = 244 + slen[0] * 3 + slen[1];
  return 2 * i + intensity_scale;
}

// The content of one channel of a granule.
struct ChannelContent {
  BlockKind kind = BlockKind::kLong;
  int32_t global_gain = 200;  // as written
  int32_t scalefac_compress = 0;
  std::vector<ScaleFactorField> order;  // empty: no scale factor bits
  int32_t factors[62] = {};             // the values written, by index
  int8_t values[576] = {};              // quantised values in stream order
};

// Scale factors, then count1 quadruples (table B: 4 bits, 15 minus the
// magnitude pattern, then a sign bit per non-zero value) up to the last
// non-zero one; the granule's side information to match.
inline GranuleInfo WriteChannel(BitWriter& data, const ChannelContent& c) {
  const size_t start = data.BitCount();
  for (const ScaleFactorField& f : c.order)
    data.Put(static_cast<uint32_t>(c.factors[f.index]), f.bits);
  int lastLine = -1;
  for (int i = 0; i < 576; ++i) {
    if (c.values[i] != 0) lastLine = i;
  }
  const int quads = (lastLine + 4) / 4;
  for (int q = 0; q < quads; ++q) {
    uint32_t pattern = 0;
    for (int j = 0; j < 4; ++j) pattern = pattern << 1 | (c.values[4 * q + j] != 0 ? 1u : 0u);
    data.Put(15u - pattern, 4);
    for (int j = 0; j < 4; ++j) {
      if (c.values[4 * q + j] != 0) data.PutBit(c.values[4 * q + j] < 0 ? 1u : 0u);
    }
  }
  GranuleInfo g{};
  g.part2_3_length = static_cast<int32_t>(data.BitCount() - start);
  g.global_gain = c.global_gain;
  g.scalefac_compress = c.scalefac_compress;
  g.count1table_select = 1;
  if (c.kind != BlockKind::kLong) {
    g.window_switching_flag = 1;
    g.block_type = 2;
    g.mixed_block_flag = c.kind == BlockKind::kMixed ? 1 : 0;
  } else {
    g.region0_count = 7;
    g.region1_count = 7;
  }
  return g;
}

// A joint-stereo frame (mode 1) with the given mode extension; an MPEG-1
// frame carries the same content in both granules.
inline TestFrame JointStereoFrame(bool lsf, int modeExtension, const ChannelContent channels[2]) {
  TestFrame f;
  f.versionBit = lsf ? 0 : 1;
  f.bitrateIndex = 14;
  f.mode = 1;
  f.modeExtension = modeExtension;
  for (int gr = 0; gr < (lsf ? 1 : 2); ++gr) {
    for (int ch = 0; ch < 2; ++ch) f.granules[gr][ch] = WriteChannel(f.mainData, channels[ch]);
  }
  return f;
}

}  // namespace ksound
