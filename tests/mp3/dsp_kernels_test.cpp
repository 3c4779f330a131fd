// The kernel sets of the decoder: how Setup chooses one, and how far their
// results may differ. The portable set is the one the other suites check
// against the standard's formulas; every other set is checked against it
// here, stage by stage and over whole streams (the conformance and encoder
// suites run every set as well).
#include "mp3/dsp_kernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "decode_tool.h"
#include "dsp_paths.h"
#include "mp3/kl3_audio_decoder.h"
#include "mp3/hybrid_filter.h"
#include "mp3/synthesis.h"

namespace ksound {

namespace {

constexpr const char* kVariable = "KSOUND_MP3_DSP";

// Sets KSOUND_MP3_DSP (or removes it) for the scope of a test.
class ForcedKernels {
 public:
  explicit ForcedKernels(const char* value) {
    if (const char* old = std::getenv(kVariable)) old_ = old, hadOld_ = true;
    if (value != nullptr) {
      setenv(kVariable, value, 1);
    } else {
      unsetenv(kVariable);
    }
  }
  ~ForcedKernels() {
    if (hadOld_) {
      setenv(kVariable, old_.c_str(), 1);
    } else {
      unsetenv(kVariable);
    }
  }

 private:
  std::string old_;
  bool hadOld_ = false;
};

DspPath Fastest() { return DspPathSupported(DspPath::kAvx2) ? DspPath::kAvx2 : DspPath::kPortable; }

TEST(DspKernelsTest, SetupInstallsTheSetTheEnvironmentNamesOrTheFastest) {
  const uint8_t bytes[4] = {0xFF, 0xFB, 0x90, 0x64};
  FrameHeader header{};
  const int32_t length = header.ParseHeader(bytes);
  struct Case {
    const char* value;  // of KSOUND_MP3_DSP; null: not set
    DspPath expected;
  };
  const DspPath avx2OrFastest = DspPathSupported(DspPath::kAvx2) ? DspPath::kAvx2 : Fastest();
  for (const Case& c :
       {Case{nullptr, Fastest()}, Case{"portable", DspPath::kPortable}, Case{"avx2", avx2OrFastest},
        Case{"AVX2", Fastest()}, Case{"sse9", Fastest()}, Case{"", Fastest()}}) {
    SCOPED_TRACE(c.value == nullptr ? "(not set)" : c.value);
    ForcedKernels forced(c.value);
    EXPECT_EQ(ChooseDspPath(), c.expected);
    auto decoder = std::make_unique<KL3AudioDecoder>();
    EXPECT_EQ(decoder->dsp->path, DspPath::kPortable) << "before Setup";
    ASSERT_EQ(decoder->Setup(header, length), 1);
    EXPECT_EQ(decoder->dsp->path, c.expected);
    EXPECT_EQ(decoder->dsp, &DspKernelsFor(c.expected));
  }
}

TEST(DspKernelsTest, EverySetHasItsOwnNameAndTheUnsupportedFallBackToPortable) {
  EXPECT_TRUE(DspPathSupported(DspPath::kPortable));
  for (const DspPath path : dsp_paths::All()) {
    const DspKernels& kernels = DspKernelsFor(path);
    EXPECT_EQ(kernels.path, DspPathSupported(path) ? path : DspPath::kPortable)
        << DspPathName(path);
    for (const DspPath other : dsp_paths::All()) {
      if (other != path) {
        EXPECT_STRNE(DspPathName(path), DspPathName(other));
      }
    }
  }
}

class KernelSetTest : public ::testing::TestWithParam<DspPath> {
 protected:
  void SetUp() override { SKIP_UNSUPPORTED_DSP_PATH(GetParam()); }
  const DspKernels& Kernels() const { return DspKernelsFor(GetParam()); }
  const DspKernels& Portable() const { return DspKernelsFor(DspPath::kPortable); }
};

std::unique_ptr<SynthesisState> FreshState() {
  auto state = std::make_unique<SynthesisState>();
  *state = SynthesisState{};
  BuildSynthesisCosines(*state);
  return state;
}

// Granules of random sub-band samples, some loud enough to clamp, through
// the set's synthesis and the portable one: the same ring contents to
// rounding (the DCTs do the same operations, some multiply-adds fused), PCM
// within 1, the other channel's samples kept.
TEST_P(KernelSetTest, SynthesisMatchesThePortableSet) {
  constexpr int16_t kSentinel = 0x5555;
  std::mt19937 random(11);
  const auto ours = FreshState();
  const auto portable = FreshState();
  int largest = 0;
  long differing = 0;
  for (int granule = 0; granule < 40; ++granule) {
    const float amplitude = granule % 8 == 7 ? 60000.0f : 3000.0f;
    std::uniform_real_distribution<float> value(-amplitude, amplitude);
    std::vector<float> hybrid[2];
    for (auto& channel : hybrid) {
      channel.resize(576);
      for (float& x : channel) x = value(random);
    }
    std::vector<int16_t> mono(576, kSentinel), monoExpected(576, kSentinel);
    Kernels().synthesizeMono(*ours, hybrid[0].data(), mono.data());
    Portable().synthesizeMono(*portable, hybrid[0].data(), monoExpected.data());
    std::vector<int16_t> stereo(1152, kSentinel), stereoExpected(1152, kSentinel);
    for (int ch = 0; ch < 2; ++ch) {
      Kernels().synthesizeStereo(*ours, hybrid[ch].data(), stereo.data(), ch);
      if (ch == 0) {
        for (int i = 0; i < 576; ++i)
          ASSERT_EQ(stereo[2 * i + 1], kSentinel) << "channel 1 touched at " << i;
      }
      Portable().synthesizeStereo(*portable, hybrid[ch].data(), stereoExpected.data(), ch);
    }
    for (int i = 0; i < 1152; ++i) {
      const int d = std::abs(stereo[i] - stereoExpected[i]) +
                    (i < 576 ? std::abs(mono[i] - monoExpected[i]) : 0);
      largest = std::max(largest, d);
      differing += d != 0;
      ASSERT_LE(std::abs(stereo[i] - stereoExpected[i]), 1)
          << "granule " << granule << ", sample " << i;
      if (i < 576) {
        ASSERT_LE(std::abs(mono[i] - monoExpected[i]), 1)
            << "granule " << granule << ", sample " << i;
      }
    }
    for (int ch = 0; ch < 2; ++ch) {
      for (int i = 0; i < 512; ++i) {
        const float expected = portable->synthesisRing[ch][i];
        ASSERT_NEAR(ours->synthesisRing[ch][i], expected, 1e-5f * (std::fabs(expected) + amplitude))
            << "granule " << granule << ", ring " << ch << " value " << i;
      }
    }
    ASSERT_EQ(ours->ringPosition[0], portable->ringPosition[0]);
    ASSERT_EQ(ours->ringPosition[1], portable->ringPosition[1]);
  }
  std::cout << DspPathName(GetParam()) << " synthesis against portable: largest difference "
            << largest << ", " << differing << " of " << 40 * 1152 << " samples differ"
            << std::endl;
}

// Values the PCM conversion must bound: huge, infinite and NaN sub-band
// samples give the same clamped PCM in every set.
TEST_P(KernelSetTest, SynthesisClampsLikeThePortableSet) {
  const float specials[] = {1e30f, -1e30f, std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity(),
                            std::numeric_limits<float>::quiet_NaN()};
  for (const float special : specials) {
    SCOPED_TRACE(special);
    std::vector<float> hybrid(576, 0.0f);
    for (int t = 0; t < 18; ++t) hybrid[32 * t + 3] = special;
    const auto ours = FreshState();
    const auto portable = FreshState();
    std::vector<int16_t> pcm(576), expected(576);
    Kernels().synthesizeMono(*ours, hybrid.data(), pcm.data());
    Portable().synthesizeMono(*portable, hybrid.data(), expected.data());
    EXPECT_EQ(pcm, expected);
  }
}

// Random spectra of every block type and many line counts through the
// set's filter bank and the portable one: the same counts, outputs and
// overlaps to single-precision rounding, nothing written at or above
// usedSubbands.
TEST_P(KernelSetTest, FilterBankMatchesThePortableSet) {
  constexpr float kUntouched = 12345.0f;
  auto tables = std::make_unique<DecoderTables>();
  InitDecoderTables(*tables);
  BuildDecoderTables(*tables);
  std::mt19937 random(12);
  std::uniform_real_distribution<float> value(-2000.0f, 2000.0f);
  std::uniform_int_distribution<int> lines(0, 576);
  float largestError = 0.0f;
  for (int round = 0; round < 400; ++round) {
    const int32_t blockType = round % 4;
    const int32_t mixed = (round / 4) % 3 == 0 ? 1 : 0;
    const int32_t lineCount = round < 8 ? 558 : lines(random);
    const int32_t longEnd = blockType == 2 ? (mixed ? 36 : 0) : lineCount;
    const int32_t previousLines = lines(random);
    const int32_t usedSubbands = round % 5 == 0 ? 30 : 31 + round % 2;
    SCOPED_TRACE(::testing::Message()
                 << "type " << blockType << " mixed " << mixed << " lines " << lineCount
                 << " previous " << previousLines << " used " << usedSubbands);
    SpectrumCell current[2][kGranuleLines], previous[kGranuleLines];
    for (int i = 0; i < kGranuleLines; ++i) {
      current[0][i].value = i < lineCount ? value(random) : 0.0f;
      current[1][i] = current[0][i];
      previous[i].value = i < previousLines ? value(random) : 0.0f;
    }
    std::vector<float> output(kGranuleLines, kUntouched), expected(kGranuleLines, kUntouched);
    const int32_t n =
        Kernels().hybridTransform(*tables, current[0], previous, blockType, longEnd, lineCount,
                                  previousLines, usedSubbands, output.data(), mixed);
    const int32_t m =
        Portable().hybridTransform(*tables, current[1], previous, blockType, longEnd, lineCount,
                                   previousLines, usedSubbands, expected.data(), mixed);
    ASSERT_EQ(n, m);
    // Rounding errors scale with the granule's largest values, not with
    // each value: a few units of the last place of those.
    float scale = 1.0f;
    for (int i = 0; i < kGranuleLines; ++i) {
      if (expected[i] != kUntouched) scale = std::max(scale, std::fabs(expected[i]));
      scale = std::max(scale, std::fabs(current[1][i].value));
    }
    const float tolerance = 32.0f * std::numeric_limits<float>::epsilon() * scale;
    for (int i = 0; i < kGranuleLines; ++i) {
      const int sb = i % 32;
      if (sb >= usedSubbands) {
        ASSERT_EQ(output[i], kUntouched) << i;
      }
      largestError = std::max(largestError, std::fabs(output[i] - expected[i]) / scale);
      largestError =
          std::max(largestError, std::fabs(current[0][i].value - current[1][i].value) / scale);
      ASSERT_NEAR(output[i], expected[i], tolerance) << "output " << i;
      ASSERT_NEAR(current[0][i].value, current[1][i].value, tolerance) << "overlap " << i;
    }
  }
  std::cout << DspPathName(GetParam()) << " filter bank against portable: largest difference "
            << largestError / std::numeric_limits<float>::epsilon()
            << " float epsilons of the granule's largest value" << std::endl;
}

// The alias reduction of random spectra across every count of boundaries
// (and counts out of range): the butterflies' lines to rounding, every
// other line unchanged.
TEST_P(KernelSetTest, AntialiasMatchesThePortableSet) {
  auto tables = std::make_unique<DecoderTables>();
  InitDecoderTables(*tables);
  BuildDecoderTables(*tables);
  std::mt19937 random(13);
  std::uniform_real_distribution<float> value(-5000.0f, 5000.0f);
  for (const int32_t n : {-3, 0, 1, 2, 7, 30, 31, 40}) {
    SCOPED_TRACE(n);
    SpectrumCell ours[kGranuleLines], portable[kGranuleLines], original[kGranuleLines];
    for (int i = 0; i < kGranuleLines; ++i) original[i].value = value(random);
    std::memcpy(ours, original, sizeof ours);
    std::memcpy(portable, original, sizeof portable);
    Kernels().antialias(ours, n, *tables);
    Portable().antialias(portable, n, *tables);
    const int32_t boundaries = std::clamp(n, 0, 31);
    for (int i = 0; i < kGranuleLines; ++i) {
      const int offset = i % 18;
      const int boundary = offset < 8 ? i / 18 : (offset >= 10 ? i / 18 + 1 : -1);
      const bool butterfly = boundary >= 1 && boundary <= boundaries;
      if (!butterfly) {
        ASSERT_EQ(ours[i].value, original[i].value) << "line " << i;
        ASSERT_EQ(portable[i].value, original[i].value) << "line " << i;
      }
      ASSERT_NEAR(ours[i].value, portable[i].value, 1e-3f) << "line " << i;
    }
  }
}

// Requantisation makes the same product of table entry and factor in every
// set: random granules of every block type, values inside and outside the
// 64-entry table, dense and sparse, in the band layouts of several rates,
// give the same floats bit for bit, line counts and layout.
TEST_P(KernelSetTest, RequantisationMatchesThePortableSetExactly) {
  auto tables = std::make_unique<DecoderTables>();
  InitDecoderTables(*tables);
  BuildDecoderTables(*tables);
  // MPEG-1 44.1, 48 and 32 kHz, MPEG-2 22.05 kHz, MPEG 2.5 8 kHz.
  const uint8_t headers[][4] = {{0xFF, 0xFB, 0x90, 0x64},
                                {0xFF, 0xFB, 0x94, 0x64},
                                {0xFF, 0xFB, 0x98, 0x64},
                                {0xFF, 0xF3, 0x80, 0x64},
                                {0xFF, 0xE3, 0x88, 0x64}};
  std::mt19937 random(14);
  std::uniform_int_distribution<int> small(-8, 8), large(-8206, 8206), lines(0, 576), gain(0, 255),
      bit(0, 1), anyLine(0, 575);
  std::uniform_int_distribution<int> factor(0, 15);
  std::vector<float> scratch(kGranuleLines);
  for (const auto& bytes : headers) {
    auto decoder = std::make_unique<KL3AudioDecoder>();
    FrameHeader header{};
    ASSERT_EQ(decoder->Setup(header, header.ParseHeader(bytes)), 1);  // for its band layout
    for (int round = 0; round < 300; ++round) {
      GranuleInfo info{};
      info.block_type = round % 4;
      info.window_switching_flag = info.block_type != 0;
      info.mixed_block_flag = info.block_type == 2 ? bit(random) : 0;
      info.global_gain = gain(random);
      info.scalefac_scale = bit(random);
      info.preflag = bit(random);
      for (int w = 0; w < 3; ++w) info.subblock_gain[w] = factor(random) % 8;
      int32_t factors[kScaleFactorsPerChannel];
      for (int32_t& f : factors) f = factor(random);
      const int32_t count = lines(random);
      SpectrumCell ours[kGranuleLines] = {}, portable[kGranuleLines] = {};
      if (round % 3 == 0) {
        // A few values anywhere below the data's end.
        for (int n = 0; n < 4 && count > 0; ++n)
          ours[anyLine(random) % count].quantised = small(random);
      } else {
        for (int i = 0; i < count; ++i)
          ours[i].quantised = round % 5 == 0 && i % 7 == 0 ? large(random) : small(random);
      }
      std::memcpy(portable, ours, sizeof ours);
      int32_t oursLines = count, portableLines = count;
      RequantInfo oursInfo{}, portableInfo{};
      Kernels().requantise(info, factors, decoder->bandWidths, decoder->longBandOfLine,
                           decoder->mixedLongBands, tables->requant, scratch.data(), ours,
                           oursLines, oursInfo);
      Portable().requantise(info, factors, decoder->bandWidths, decoder->longBandOfLine,
                            decoder->mixedLongBands, tables->requant, scratch.data(), portable,
                            portableLines, portableInfo);
      SCOPED_TRACE(::testing::Message()
                   << "header " << &bytes - headers << ", round " << round << ", block type "
                   << info.block_type << ", lines " << count);
      ASSERT_EQ(std::memcmp(ours, portable, sizeof ours), 0);
      ASSERT_EQ(oursLines, portableLines);
      ASSERT_EQ(std::memcmp(&oursInfo, &portableInfo, sizeof oursInfo), 0);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Sets, KernelSetTest, ::testing::ValuesIn(dsp_paths::All()),
                         [](const ::testing::TestParamInfo<DspPath>& info) {
                           return DspPathName(info.param);
                         });

// Whole streams, decoded as the player decodes them, by every set: the
// largest difference from the portable set's PCM is 1, and it is printed
// with the count of samples that differ.
std::vector<int16_t> DecodeStream(const std::vector<uint8_t>& bytes, DspPath path) {
  std::vector<uint8_t> stream = bytes;
  const size_t size = stream.size();
  stream.resize(size + 2048, 0);
  auto decoder = std::make_unique<KL3AudioDecoder>();
  FrameHeader header{};
  const int32_t length = header.ParseHeader(stream.data());
  std::vector<int16_t> pcm;
  if (length <= 0 || decoder->Setup(header, length) != 1) return pcm;
  decoder->dsp = &DspKernelsFor(path);
  int16_t frame[2304];
  for (size_t at = 0; at + static_cast<size_t>(length) <= size;) {
    DecodeResult result{0, 0};
    std::memset(frame, 0, sizeof frame);
    decoder->DecodeFrame(result, stream.data() + at, frame);
    if (result.consumed < 1) break;
    pcm.insert(pcm.end(), frame, frame + result.produced / 2);
    at += static_cast<size_t>(result.consumed);
  }
  return pcm;
}

TEST_P(KernelSetTest, StreamsDecodeWithinOneLsbOfThePortableSet) {
  SKIP_WITHOUT_VECTORS();
  int64_t largest = 0;
  size_t differing = 0, samples = 0;
  for (const char* name : {"l3-compl", "l3-he_32khz", "l3-he_48khz", "l3-he_mode", "l3-hecommon",
                           "l3-si", "l3-si_block", "l3-si_huff", "M2L3_bitrate_16_all",
                           "M2L3_bitrate_22_all", "M2L3_compl24"}) {
    SCOPED_TRACE(name);
    const std::vector<uint8_t> bytes =
        decode_tool::ReadBytes(decode_tool::VectorsDir() + "/" + name + ".mp3");
    ASSERT_FALSE(bytes.empty());
    const std::vector<int16_t> ours = DecodeStream(bytes, GetParam());
    const std::vector<int16_t> portable = DecodeStream(bytes, DspPath::kPortable);
    ASSERT_EQ(ours.size(), portable.size());
    ASSERT_FALSE(ours.empty());
    for (size_t i = 0; i < ours.size(); ++i) {
      const int64_t d = std::abs(ours[i] - portable[i]);
      largest = std::max(largest, d);
      differing += d != 0;
    }
    samples += ours.size();
  }
  std::cout << DspPathName(GetParam())
            << " against portable over the conformance streams: largest difference " << largest
            << ", " << differing << " of " << samples << " samples differ" << std::endl;
  EXPECT_LE(largest, 1);
}

}  // namespace

}  // namespace ksound
