// Composes Layer III frames for decoder tests: header, side information and
// main data, padded with zeros to the frame length the header gives.
#pragma once

#include <cstdint>
#include <vector>

#include "mp3/frame_header.h"
#include "mp3/kl3_audio_decoder.h"
#include "support/bit_writer.h"

namespace ksound {

struct TestFrame {
  int32_t syncWord = 0xFFF;
  int32_t versionBit = 1;
  int32_t protectionBit = 1;  // 1: no CRC
  int32_t bitrateIndex = 9;   // 128 kbit/s in MPEG-1, 80 kbit/s in MPEG-2
  int32_t sampleRateIndex = 0;
  int32_t paddingBit = 0;
  int32_t mode = 3;
  int32_t modeExtension = 0;
  int32_t main_data_begin = 0;
  int32_t scfsi[2] = {0, 0};
  GranuleInfo granules[2][2] = {};  // [granule][channel]; MPEG-2 uses granule 0
  // Bits of main data, placed right after the side information (and the CRC).
  BitWriter mainData;

  int Channels() const { return mode == 3 ? 1 : 2; }
  bool Lsf() const { return versionBit == 0; }
};

inline std::vector<uint8_t> HeaderBytes(const TestFrame& f) {
  BitWriter w;
  w.Put(static_cast<uint32_t>(f.syncWord), 12)
      .Put(static_cast<uint32_t>(f.versionBit), 1)
      .Put(1, 2);
  w.Put(static_cast<uint32_t>(f.protectionBit), 1).Put(static_cast<uint32_t>(f.bitrateIndex), 4);
  w.Put(static_cast<uint32_t>(f.sampleRateIndex), 2)
      .Put(static_cast<uint32_t>(f.paddingBit), 1)
      .Put(0, 1);
  w.Put(static_cast<uint32_t>(f.mode), 2).Put(static_cast<uint32_t>(f.modeExtension), 2).Put(0, 4);
  return w.Bytes(0);
}

// The frame length the header gives, with padding (as DecodeFrame consumes it).
inline int32_t PaddedFrameLength(const TestFrame& f) {
  FrameHeader header{};
  const std::vector<uint8_t> bytes = HeaderBytes(f);
  return header.ParseHeader(bytes.data()) + f.paddingBit;
}

inline void PutGranuleInfo(BitWriter& w, const TestFrame& f, const GranuleInfo& g) {
  const int sfcBits = f.Lsf() ? 9 : 4;
  w.Put(static_cast<uint32_t>(g.part2_3_length), 12).Put(static_cast<uint32_t>(g.big_values), 9);
  w.Put(static_cast<uint32_t>(g.global_gain), 8)
      .Put(static_cast<uint32_t>(g.scalefac_compress), sfcBits);
  w.Put(static_cast<uint32_t>(g.window_switching_flag), 1);
  if (g.window_switching_flag) {
    w.Put(static_cast<uint32_t>(g.block_type), 2).Put(static_cast<uint32_t>(g.mixed_block_flag), 1);
    w.Put(static_cast<uint32_t>(g.table_select[0]), 5)
        .Put(static_cast<uint32_t>(g.table_select[1]), 5);
    for (int i = 0; i < 3; ++i) w.Put(static_cast<uint32_t>(g.subblock_gain[i]), 3);
  } else {
    for (int i = 0; i < 3; ++i) w.Put(static_cast<uint32_t>(g.table_select[i]), 5);
    w.Put(static_cast<uint32_t>(g.region0_count), 4).Put(static_cast<uint32_t>(g.region1_count), 3);
  }
  if (!f.Lsf()) w.Put(static_cast<uint32_t>(g.preflag), 1);
  w.Put(static_cast<uint32_t>(g.scalefac_scale), 1)
      .Put(static_cast<uint32_t>(g.count1table_select), 1);
}

// Header, CRC (zeros) when protected, side information, main data, zeros up
// to the padded frame length (never cut: a longer main data makes a longer
// vector, for tests of inconsistent frames), then `guard` zero bytes.
inline std::vector<uint8_t> ComposeFrame(const TestFrame& f, size_t guard = 8) {
  BitWriter w;
  for (uint8_t b : HeaderBytes(f)) w.Put(b, 8);
  if (f.protectionBit == 0) w.Put(0, 16);
  const int channels = f.Channels();
  if (f.Lsf()) {
    w.Put(static_cast<uint32_t>(f.main_data_begin), 8).Put(0, channels == 1 ? 1 : 2);
    for (int ch = 0; ch < channels; ++ch) PutGranuleInfo(w, f, f.granules[0][ch]);
  } else {
    w.Put(static_cast<uint32_t>(f.main_data_begin), 9).Put(0, channels == 1 ? 5 : 3);
    for (int ch = 0; ch < channels; ++ch) w.Put(static_cast<uint32_t>(f.scfsi[ch]), 4);
    for (int gr = 0; gr < 2; ++gr) {
      for (int ch = 0; ch < channels; ++ch) PutGranuleInfo(w, f, f.granules[gr][ch]);
    }
  }
  std::vector<uint8_t> bytes = w.Bytes(0);
  const std::vector<uint8_t> data = f.mainData.Bytes(0);
  bytes.insert(bytes.end(), data.begin(), data.end());
  const int32_t length = PaddedFrameLength(f);
  if (length > 0 && bytes.size() < static_cast<size_t>(length))
    bytes.resize(static_cast<size_t>(length), 0);
  bytes.insert(bytes.end(), guard, 0);
  return bytes;
}

// Parses the frame's header and sets the decoder up with it; the Setup result.
inline int32_t SetupFromFrame(KL3AudioDecoder& decoder, const std::vector<uint8_t>& frame) {
  FrameHeader header{};
  const int32_t length = header.ParseHeader(frame.data());
  return decoder.Setup(header, length);
}

}  // namespace ksound
