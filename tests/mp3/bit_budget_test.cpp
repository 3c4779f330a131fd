// The front end over every conformance stream that Setup accepts, through the
// decoder itself (DecodeFrame, as the player calls it): for each granule and
// channel the bits taken by the scale factors and the Huffman data
// (bitsRead) are compared with the side information's part2_3_length, and
// the exceptions are counted and printed.
//
// No granule-channel reads past its budget. Ending before it only happens
// when the count1 region runs out of lines with bits left (the count1 loop
// goes on while bits are left), so the rest is stuffing or lies beyond the
// decoder's line limits:
// - l3-si (2) and l3-si_huff (4) end early only because of the limits (Part
//   5.1: big values and count1 stop at line 558); without them every
//   granule-channel is exact.
// - l3-compl has one granule-channel with stuffing bits, with or without
//   the limits.
// - The MPEG-2 streams fill most granules to line 576 and then pad their
//   part2_3_length with stuffing (M2L3_compl24: about 2700 of 2966 bits in
//   most granules): 354, 353 and 212 granule-channels end early, 348, 344 and
//   210 without the limits.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "decode_tool.h"
#include "mp3/kl3_audio_decoder.h"

namespace ksound {

namespace {

struct BudgetCase {
  const char* name;
  // Granule-channels that end before their budget with the limits raised to
  // the full spectrum; -1 for the MPEG-2 streams full of stuffing.
  int shortWithoutLimits;
};

struct BudgetCount {
  int frames = 0, silent = 0, checked = 0, exact = 0, shorter = 0, longer = 0;
};

void PrintTo(const BudgetCase& c, std::ostream* out) { *out << c.name; }

class BitBudgetTest : public ::testing::TestWithParam<BudgetCase> {};

BudgetCount Count(const BudgetCase& c, bool fullSpectrum) {
  BudgetCount n;
  decode_tool::InProcessStream stream =
      decode_tool::OpenInProcess(decode_tool::VectorsDir() + "/" + c.name + ".mp3");
  EXPECT_EQ(stream.setUp, 1) << c.name;
  if (stream.setUp != 1) return n;
  KL3AudioDecoder* d = stream.decoder.get();
  const FrameHeader& header = stream.header;
  const size_t size = stream.size;
  const int32_t length = stream.firstLength;
  if (fullSpectrum) decode_tool::DecodeWholeSpectrum(*d);
  std::vector<int16_t> pcm(2304);
  for (size_t at = 0; at + static_cast<size_t>(length) <= size;) {
    DecodeResult result{0, 0};
    d->DecodeFrame(result, stream.bytes.data() + at, pcm.data());
    EXPECT_GT(result.consumed, 0) << "frame " << n.frames;
    if (result.consumed < 1) break;
    at += static_cast<size_t>(result.consumed);
    ++n.frames;
    if (d->frameDataStart < 0) {
      ++n.silent;
      continue;
    }
    const bool mpeg1 = header.versionBit == 1;
    for (int slot = 0; slot < 2; ++slot) {
      // MPEG-2/2.5 frames fill the slot before the flip.
      if (!mpeg1 && slot != (d->lsfGranuleSlot ^ 1)) continue;
      for (int ch = 0; ch < d->channelCount; ++ch) {
        const int32_t budget = d->granuleInfo[slot][ch].part2_3_length;
        const int32_t used = d->bitsRead[slot][ch];
        ++n.checked;
        if (used == budget) {
          ++n.exact;
        } else if (used < budget) {
          ++n.shorter;
        } else {
          ++n.longer;
          ADD_FAILURE() << c.name << " frame " << n.frames - 1 << " slot " << slot << " channel "
                        << ch << ": " << used << " bits read of " << budget;
        }
      }
    }
  }
  std::printf(
      "%s%s: %d frames (%d silent), %d granule-channels: %d exact, %d ending early, %d "
      "overrunning\n",
      c.name, fullSpectrum ? " without the line limits" : "", n.frames, n.silent, n.checked,
      n.exact, n.shorter, n.longer);
  return n;
}

TEST_P(BitBudgetTest, ScaleFactorsAndHuffmanDataFillPart2_3Length) {
  SKIP_WITHOUT_VECTORS();
  const BudgetCase& c = GetParam();
  const BudgetCount limited = Count(c, false);
  EXPECT_GT(limited.checked, 0);
  EXPECT_EQ(limited.longer, 0);
  const BudgetCount full = Count(c, true);
  EXPECT_EQ(full.longer, 0);
  if (c.shortWithoutLimits >= 0) {
    EXPECT_EQ(full.shorter, c.shortWithoutLimits);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Vectors, BitBudgetTest,
    ::testing::Values(BudgetCase{"l3-compl", 1}, BudgetCase{"l3-he_32khz", 0},
                      BudgetCase{"l3-he_48khz", 0}, BudgetCase{"l3-he_mode", 0},
                      BudgetCase{"l3-hecommon", 0}, BudgetCase{"l3-si", 0},
                      BudgetCase{"l3-si_block", 0}, BudgetCase{"l3-si_huff", 0},
                      BudgetCase{"M2L3_bitrate_16_all", -1}, BudgetCase{"M2L3_bitrate_22_all", -1},
                      BudgetCase{"M2L3_compl24", -1}),
    [](const ::testing::TestParamInfo<BudgetCase>& info) {
      std::string name = info.param.name;
      for (char& ch : name) {
        if (ch == '-') ch = '_';
      }
      return name;
    });

}  // namespace

}  // namespace ksound
