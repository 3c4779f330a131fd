// Intensity stereo over synthetic joint-stereo frames: each case is written
// with the stereo frame writer, read back through side information, scale
// factors and Huffman decoding, requantised and stereo-processed by the
// decoder, and compared line by line with a direct computation of the
// standard's formulas (requantisation, mid/side, the MPEG-1 is_ratio and the
// MPEG-2 intensity scale, and where the intensity region begins). The same
// streams, decoded whole, are compared with mpg123 as a black box wherever
// mpg123's rules give the same spectrum (it takes only position 7 as "not
// coded" in MPEG-2, and gives a top band the position of the band below even
// when that band is not intensity coded).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "decode_tool.h"
#include "mp3/kl3_audio_decoder.h"
#include "support/stereo_frame_writer.h"

namespace ksound {

namespace {

const double kPi = 4.0 * std::atan(1.0);

// Content stays below these stream lines (the count1 quadruples that fit
// under the big-value limit, and the short- and long-block cuts) and these
// interleaved lines (MPEG-1: clear of the antialias butterflies into sub-band
// 31, which this decoder leaves out by design and mpg123 does not).
const int kStreamLimit[2] = {556, 522};
const int kContentLimit[2] = {540, 522};

constexpr int kNone = -100;  // "no band" in a case's description

struct IntensityCase {
  const char* name;
  bool lsf;
  BlockKind kind;
  int rightLongLast;  // last long band with right-channel data (long block or mixed long part), -1
                      // none
  int rightShortLast[3];  // per window, the last short band with data; below the first short band:
                          // none
  int layout;             // MPEG-2: the intensity layout 3..5 and its field lengths
  int slen[3];
  int intensityScale;
  int leftLineLimit = 0;  // interleaved line the left channel's content stays below; 0: the default
  bool intensityCoded = true;  // false: no line is intensity coded, by design
};

int FirstShortBand(BlockKind kind) { return kind == BlockKind::kMixed ? 3 : 0; }

int FactorIndex(const LinePlace& p) { return p.isLong ? p.band : 23 + 13 * p.window + p.band; }

struct CaseContent {
  ChannelContent channels[2];
  std::vector<LinePlace> places;
  std::vector<int> fieldBits;  // by scale-factor index, the right channel's field length
};

bool RightHasData(const IntensityCase& c, const LinePlace& p) {
  return p.isLong ? p.band <= c.rightLongLast : p.band <= c.rightShortLast[p.window];
}

CaseContent BuildContent(const IntensityCase& c, unsigned seed) {
  CaseContent content;
  content.places = PlaceLines(c.lsf, c.kind);
  std::mt19937 random(seed);
  auto value = [&]() { return static_cast<int8_t>(static_cast<int>(random() % 3) - 1); };
  ChannelContent& left = content.channels[0];
  ChannelContent& right = content.channels[1];
  left.kind = right.kind = c.kind;
  left.global_gain = 180;
  right.global_gain = 176;
  std::vector<int> forced;  // the first line of each band (and window) with right-channel data
  int previousBand = -1, previousWindow = -1;
  for (size_t i = 0; i < content.places.size(); ++i) {
    const LinePlace& p = content.places[i];
    const int lineLimit = c.leftLineLimit > 0 ? c.leftLineLimit : kContentLimit[c.lsf];
    if (static_cast<int>(i) >= kStreamLimit[c.lsf] || p.line >= kContentLimit[c.lsf]) continue;
    if (p.line < lineLimit) left.values[i] = value();
    if (!RightHasData(c, p)) continue;
    right.values[i] = value();
    if (p.band != previousBand || p.window != previousWindow) forced.push_back(static_cast<int>(i));
    previousBand = p.band;
    previousWindow = p.window;
  }
  // Every band the case gives data holds a non-zero value on its first line.
  for (int i : forced) right.values[i] = 1;

  if (c.lsf) {
    right.order = LsfIntensityScaleFactorOrder(c.kind, c.layout, c.slen);
    right.scalefac_compress = LsfIntensityCompress(c.layout, c.slen, c.intensityScale);
  } else {
    right.scalefac_compress = 13;  // (3, 3): every position 0..7 can be written
    right.order = Mpeg1ScaleFactorOrder(c.kind, 13);
  }
  content.fieldBits.assign(kScaleFactorsPerChannel, 0);
  for (const ScaleFactorField& f : right.order) {
    content.fieldBits[f.index] = f.bits;
    // A stride prime to every 2^bits walks each group through its positions,
    // its highest ("not coded") included.
    right.factors[f.index] = static_cast<int32_t>((3 * f.index + seed) % (1u << f.bits));
  }
  return content;
}

// Which rules decide "not intensity coded" and the top band. In the short
// part of an MPEG-2 mixed block mpg123 has rules of its own (it gives part
// of a band the position of the next band, and does not take position 7 in
// band 11 as "not coded"): its lines there come out as NaN.
enum class Rules { kStandard, kMpg123 };

struct StereoLine {
  double left;
  double right;
  bool intensity;
};

// The standard's decoding of the case, line by line (interleaved lines).
std::vector<StereoLine> StandardStereo(const IntensityCase& c, const CaseContent& content, bool ms,
                                       Rules rules) {
  const ChannelContent& rightIn = content.channels[1];
  std::vector<double> xr[2] = {std::vector<double>(576, 0.0), std::vector<double>(576, 0.0)};
  for (size_t i = 0; i < content.places.size(); ++i) {
    const LinePlace& p = content.places[i];
    for (int ch = 0; ch < 2; ++ch) {
      const ChannelContent& in = content.channels[ch];
      const int v = in.values[i];
      if (v == 0) continue;
      const int top = p.isLong ? 21 : 12;
      const int factor = p.band == top ? 0 : in.factors[FactorIndex(p)];
      xr[ch][p.line] =
          v * std::pow(2.0, (in.global_gain - 210) / 4.0) * 32768.0 * std::pow(2.0, -0.5 * factor);
    }
  }

  // The right channel's last non-zero band, per window of the short part and
  // for the long bands.
  const int firstShort = FirstShortBand(c.kind);
  int lastLong = -1;
  int lastShort[3] = {firstShort - 1, firstShort - 1, firstShort - 1};
  for (const LinePlace& p : content.places) {
    if (xr[1][p.line] == 0.0) continue;
    if (p.isLong) lastLong = std::max(lastLong, p.band);
    if (!p.isLong) lastShort[p.window] = std::max(lastShort[p.window], p.band);
  }
  const bool shortPartEmpty = std::max({lastShort[0], lastShort[1], lastShort[2]}) < firstShort;

  // The position of each line: kNone outside the intensity region; the top
  // band has no scale factor of its own.
  auto positionOf = [&](const LinePlace& p) -> int {
    if (p.isLong) {
      if (c.kind != BlockKind::kLong && !shortPartEmpty) return kNone;
      if (p.band <= lastLong) return kNone;
      if (p.band < 21) return rightIn.factors[p.band];
      if (c.lsf) return kNone;
      if (rules == Rules::kStandard && lastLong >= 20) return kNone;
      return rightIn.factors[20];
    }
    if (p.band <= lastShort[p.window]) return kNone;
    if (p.band < 12) return rightIn.factors[23 + 13 * p.window + p.band];
    if (c.lsf) return kNone;
    if (rules == Rules::kStandard && lastShort[p.window] >= 11) return kNone;
    return rightIn.factors[23 + 13 * p.window + 11];
  };
  auto notCoded = [&](const LinePlace& p, int position) {
    if (position == kNone) return true;
    if (!c.lsf || rules == Rules::kMpg123) return position == 7;
    return position == (1 << content.fieldBits[FactorIndex(p)]) - 1;
  };

  std::vector<StereoLine> out(576);
  for (int i = 0; i < 576; ++i) out[i] = {xr[0][i], xr[1][i], false};
  for (const LinePlace& p : content.places) {
    const double m = xr[0][p.line], s = xr[1][p.line];
    const int position = positionOf(p);
    StereoLine& o = out[p.line];
    if (rules == Rules::kMpg123 && c.lsf && c.kind == BlockKind::kMixed && !p.isLong &&
        position != kNone && m != 0.0) {
      o = {NAN, NAN, true};
      continue;
    }
    if (notCoded(p, position)) {
      if (ms) o = {(m + s) / std::sqrt(2.0), (m - s) / std::sqrt(2.0), false};
      continue;
    }
    double kL, kR;
    if (!c.lsf) {
      if (position == 6) {
        kL = 1.0, kR = 0.0;
      } else {
        const double ratio = std::tan(position * kPi / 12.0);
        kL = ratio / (1.0 + ratio), kR = 1.0 / (1.0 + ratio);
      }
    } else {
      const double io = std::pow(2.0, -(c.intensityScale + 1) / 4.0);
      kL = position % 2 == 1 ? std::pow(io, (position + 1) / 2) : 1.0;
      kR = position % 2 == 0 ? std::pow(io, position / 2) : 1.0;
    }
    o = {m * kL, m * kR, true};
  }
  return out;
}

// Mode extension 3 (mid/side and intensity) or 1 (intensity only).
std::vector<uint8_t> CaseFrame(const CaseContent& content, bool lsf, bool ms, size_t guard = 8) {
  return ComposeFrame(JointStereoFrame(lsf, ms ? 3 : 1, content.channels), guard);
}

// Side information, both channels' data, requantisation and stereo of the
// first granule, as DecodeGranule runs them.
std::unique_ptr<KL3AudioDecoder> DecodeToStereo(const std::vector<uint8_t>& frame, bool lsf) {
  auto d = std::make_unique<KL3AudioDecoder>();
  EXPECT_EQ(SetupFromFrame(*d, frame), 1);
  d->bitReader.Position(frame.data());
  d->bitReader.ReadBits(12);
  const int32_t headerBytes = lsf ? d->ParseSideInfoLsf(0) : d->ParseSideInfoMpeg1();
  std::memcpy(d->reservoir, frame.data() + headerBytes,
              frame.size() - static_cast<size_t>(headerBytes));
  d->reservoirFill = static_cast<int32_t>(frame.size()) - headerBytes;
  d->bitPosition = 0;
  for (int ch = 0; ch < 2; ++ch) {
    d->DecodeChannelData(0, ch);
    EXPECT_EQ(d->bitsRead[0][ch], d->granuleInfo[0][ch].part2_3_length) << "channel " << ch;
  }
  for (int ch = 0; ch < 2; ++ch) d->Requantise(0, ch);
  d->ProcessStereo(0);
  return d;
}

const IntensityCase kCases[] = {
    // An empty right channel: intensity from the first band, no mid/side.
    {"mpeg1_long_empty", false, BlockKind::kLong, -1, {kNone, kNone, kNone}, 0, {0, 0, 0}, 0},
    {"mpeg1_short_empty", false, BlockKind::kShort, -1, {-1, -1, -1}, 0, {0, 0, 0}, 0},
    {"mpeg1_mixed_empty", false, BlockKind::kMixed, -1, {2, 2, 2}, 0, {0, 0, 0}, 0},
    {"mpeg2_long_empty", true, BlockKind::kLong, -1, {kNone, kNone, kNone}, 3, {3, 3, 3}, 0},
    {"mpeg2_short_empty", true, BlockKind::kShort, -1, {-1, -1, -1}, 3, {3, 3, 3}, 1},
    {"mpeg2_mixed_empty", true, BlockKind::kMixed, -1, {2, 2, 2}, 3, {3, 3, 3}, 0},
    // Data in band 0 only, told apart from none.
    {"mpeg1_long_band0", false, BlockKind::kLong, 0, {kNone, kNone, kNone}, 0, {0, 0, 0}, 0},
    // One empty short window beside two with data.
    {"mpeg1_short_one_empty_window", false, BlockKind::kShort, -1, {6, -1, 9}, 0, {0, 0, 0}, 0},
    {"mpeg2_short_one_empty_window", true, BlockKind::kShort, -1, {5, 8, -1}, 4, {3, 3, 3}, 1},
    {"mpeg1_mixed_one_empty_window", false, BlockKind::kMixed, 7, {2, 5, 8}, 0, {0, 0, 0}, 0},
    // MPEG-1 short blocks whose windows end in different bands.
    {"mpeg1_short_windows_apart", false, BlockKind::kShort, -1, {2, 7, 4}, 0, {0, 0, 0}, 0},
    {"mpeg1_mixed_windows_apart", false, BlockKind::kMixed, 7, {3, 9, 5}, 0, {0, 0, 0}, 0},
    // A mixed block whose short part is empty: intensity from above the long
    // part's last band.
    {"mpeg1_mixed_long_part_only", false, BlockKind::kMixed, 4, {2, 2, 2}, 0, {0, 0, 0}, 0},
    {"mpeg2_mixed_long_part_only", true, BlockKind::kMixed, 2, {2, 2, 2}, 5, {3, 2, 0}, 1},
    // The same with left content in the long part only (lines 0..35), which
    // mpg123 decodes as the standard does.
    {"mpeg2_mixed_empty_long_content", true, BlockKind::kMixed, -1, {2, 2, 2}, 3, {3, 3, 3}, 0, 36},
    {"mpeg2_mixed_long_part_only_long_content",
     true,
     BlockKind::kMixed,
     2,
     {2, 2, 2},
     3,
     {3, 3, 3},
     1,
     36},
    // MPEG-2 mixed blocks: each band's "not coded" is the highest position of
    // its own field length, in short bands 3..5 and above.
    {"mpeg2_mixed_layout3", true, BlockKind::kMixed, 5, {2, 3, 2}, 3, {1, 2, 3}, 0},
    {"mpeg2_mixed_layout4", true, BlockKind::kMixed, 5, {2, 2, 4}, 4, {3, 1, 2}, 1},
    {"mpeg2_mixed_layout5", true, BlockKind::kMixed, 5, {3, 2, 2}, 5, {2, 2, 0}, 0},
    {"mpeg2_mixed_sevens", true, BlockKind::kMixed, 5, {2, 4, 2}, 3, {3, 3, 3}, 1},
    {"mpeg2_long_layout4", true, BlockKind::kLong, 4, {kNone, kNone, kNone}, 4, {2, 3, 1}, 0},
    // The MPEG-1 top bands: with the band below intensity coded they take its
    // position, otherwise they are not intensity coded.
    {"mpeg1_long_top_band_follows",
     false,
     BlockKind::kLong,
     18,
     {kNone, kNone, kNone},
     0,
     {0, 0, 0},
     0},
    {"mpeg1_long_top_band_alone",
     false,
     BlockKind::kLong,
     20,
     {kNone, kNone, kNone},
     0,
     {0, 0, 0},
     0,
     0,
     false},
    {"mpeg1_short_top_band", false, BlockKind::kShort, -1, {10, 11, 9}, 0, {0, 0, 0}, 0},
    {"mpeg1_short_top_band_follows", false, BlockKind::kShort, -1, {8, 10, 9}, 0, {0, 0, 0}, 0},
};

struct Param {
  const IntensityCase* c;
  bool ms;
};

std::string NameOf(const Param& p) { return std::string(p.c->name) + (p.ms ? "_ms" : ""); }
std::string ParamName(const ::testing::TestParamInfo<Param>& info) { return NameOf(info.param); }
void PrintTo(const Param& p, std::ostream* out) { *out << NameOf(p); }

std::vector<Param> AllParams() {
  std::vector<Param> params;
  for (const IntensityCase& c : kCases) {
    for (bool ms : {false, true}) params.push_back({&c, ms});
  }
  return params;
}

unsigned SeedOf(const Param& p) { return static_cast<unsigned>(&*p.c - kCases) * 2 + 2; }

class IntensityStereoTest : public ::testing::TestWithParam<Param> {};

TEST_P(IntensityStereoTest, MatchesTheStandardsFormulas) {
  const IntensityCase& c = *GetParam().c;
  const bool ms = GetParam().ms;
  const CaseContent content = BuildContent(c, SeedOf(GetParam()));
  const std::vector<StereoLine> expected = StandardStereo(c, content, ms, Rules::kStandard);
  auto d = DecodeToStereo(CaseFrame(content, c.lsf, ms), c.lsf);

  int intensityLines = 0;
  int wrongValues = 0;
  double worst = 0.0;
  int worstLine = -1;
  for (int i = 0; i < 576; ++i) {
    const StereoLine& e = expected[i];
    intensityLines += e.intensity ? 1 : 0;
    const double got[2] = {d->spectrum[0][0][i].value, d->spectrum[1][0][i].value};
    const double want[2] = {e.left, e.right};
    for (int ch = 0; ch < 2; ++ch) {
      const double error = std::fabs(got[ch] - want[ch]);
      if (error <= 1e-3 + 1e-5 * std::fabs(want[ch])) continue;
      ++wrongValues;
      if (error > worst) worst = error, worstLine = i;
    }
  }
  EXPECT_EQ(wrongValues, 0) << "worst error " << worst << " at line " << worstLine << " (left "
                            << d->spectrum[0][0][worstLine < 0 ? 0 : worstLine].value
                            << ", expected " << expected[worstLine < 0 ? 0 : worstLine].left << ")";
  EXPECT_EQ(intensityLines > 0, c.intensityCoded) << intensityLines << " intensity-coded lines";
}

INSTANTIATE_TEST_SUITE_P(Cases, IntensityStereoTest, ::testing::ValuesIn(AllParams()), ParamName);

// The cases whose spectrum mpg123's rules leave as the standard's.
std::vector<Param> Mpg123Params() {
  std::vector<Param> params;
  for (const Param& p : AllParams()) {
    const CaseContent content = BuildContent(*p.c, SeedOf(p));
    const std::vector<StereoLine> standard = StandardStereo(*p.c, content, p.ms, Rules::kStandard);
    const std::vector<StereoLine> mpg123 = StandardStereo(*p.c, content, p.ms, Rules::kMpg123);
    bool same = true;
    for (int i = 0; i < 576; ++i)
      same = same && standard[i].left == mpg123[i].left && standard[i].right == mpg123[i].right;
    if (same) params.push_back(p);
  }
  return params;
}

class IntensityAgainstMpg123Test : public ::testing::TestWithParam<Param> {};

// Twelve frames of the case, decoded whole by ksound-decode and by mpg123:
// to ISO/IEC 11172-4 full accuracy, as the encoder matrix (0.04 LSB RMS and 1
// LSB at most measured).
TEST_P(IntensityAgainstMpg123Test, DecodesLikeMpg123) {
  if (!decode_tool::HaveProgram("mpg123")) GTEST_SKIP() << "mpg123 not installed";
  const IntensityCase& c = *GetParam().c;
  const CaseContent content = BuildContent(c, SeedOf(GetParam()));
  const std::vector<uint8_t> frame = CaseFrame(content, c.lsf, GetParam().ms, 0);
  const std::string path = decode_tool::OutputDir("mp3_intensity") + "/" + NameOf(GetParam());
  {
    std::FILE* file = std::fopen((path + ".mp3").c_str(), "wb");
    ASSERT_NE(file, nullptr);
    for (int n = 0; n < 12; ++n) std::fwrite(frame.data(), 1, frame.size(), file);
    std::fclose(file);
  }
  const decode_tool::Decoded ours = decode_tool::DecodeWithTool(path + ".mp3", path + ".ours.raw");
  ASSERT_EQ(ours.exitCode, 0) << ours.message;
  ASSERT_EQ(decode_tool::Run("mpg123 -q -s " + decode_tool::Quote(path + ".mp3") + " >" +
                             decode_tool::Quote(path + ".mpg123.raw") + " 2>/dev/null"),
            0);
  const std::vector<int16_t> reference = decode_tool::ReadPcm(path + ".mpg123.raw");
  ASSERT_EQ(ours.pcm.size(), reference.size());
  const decode_tool::Difference difference = decode_tool::Compare(ours.pcm, reference);
  EXPECT_LT(difference.rms, decode_tool::kFullAccuracyRms) << difference.Describe();
  EXPECT_LE(difference.largest, 2) << difference.Describe();
}

INSTANTIATE_TEST_SUITE_P(Cases, IntensityAgainstMpg123Test, ::testing::ValuesIn(Mpg123Params()),
                         ParamName);

}  // namespace

}  // namespace ksound
