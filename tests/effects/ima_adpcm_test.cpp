#include "effects/ima_adpcm.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "support/wav_builder.h"

namespace ksound {

namespace {

// A stereo block of blockAlign bytes with the given headers and every data
// byte 0x00 (at step index 0 the nibble 0 adds 7 >> 3 = 0 and keeps index 0,
// so zero bytes hold the predictor where it is).
std::vector<uint8_t> Block(uint16_t blockAlign, int16_t left, uint8_t leftIndex, int16_t right,
                           uint8_t rightIndex) {
  std::vector<uint8_t> block;
  Append16(block, static_cast<uint16_t>(left));
  block.push_back(leftIndex);
  block.push_back(0xEE);  // reserved
  Append16(block, static_cast<uint16_t>(right));
  block.push_back(rightIndex);
  block.push_back(0xEE);
  block.resize(blockAlign, 0x00);
  return block;
}

std::vector<int16_t> Decode(const std::vector<uint8_t>& source, uint16_t blockAlign,
                            size_t* bytesWritten = nullptr) {
  const size_t frames = source.size() / blockAlign * (blockAlign - 7u);
  std::vector<int16_t> pcm(frames * 2);
  const size_t written = DecodeImaAdpcm(source.data(), source.size(), pcm.data(), blockAlign);
  if (bytesWritten != nullptr) *bytesWritten = written;
  return pcm;
}

struct NibbleCase {
  const char* name;
  int16_t initial;
  uint8_t stepIndex;              // header byte, may be out of range
  std::vector<uint8_t> nibbles;   // left channel, in decoding order
  std::vector<int16_t> expected;  // left samples from frame 1 on
};

// Expected values are worked out by hand from the IMA rules: diff = step >> 3
// plus step, step >> 1, step >> 2 for nibble bits 2, 1, 0, bit 3 subtracting.
const NibbleCase kNibbleCases[] = {
    {"Nibble8AtStep7SubtractsNothing", 100, 0, {0x8}, {100}},
    {"Nibble7AtStep7AddsEleven", 100, 0, {0x7}, {111}},
    {"NibbleFAtStep7SubtractsEleven", 100, 0, {0xF}, {89}},
    {"Nibble1AddsStepQuarterAndKeepsIndexZero", 0, 0, {0x1, 0x1, 0x9}, {1, 2, 1}},
    // 0x7 moves index 0 to 8 (step 16): 2 + 16 + 8 + 4 = 30 more.
    {"IndexMovesBy8AfterNibble7", 0, 0, {0x7, 0x7}, {11, 41}},
    // Index 88 (step 32767) plus 8 stays at 88.
    {"IndexStaysAt88", 0, 88, {0x4, 0x4}, {32767, 32767}},
    // Step index byte 200 counts as 0, so this is the Nibble7 case again.
    {"StepIndex200CountsAsZero", 100, 200, {0x7}, {111}},
    {"StepIndex89CountsAsZero", 100, 89, {0x7}, {111}},
    // Index 25 has step 80: nibble 4 adds 10 + 80 = 90.
    {"SaturatesAt32767", 32760, 25, {0x4, 0x0}, {32767, 32767}},
    {"SaturatesAtMinus32768", -32760, 25, {0xC}, {-32768}},
    // Index 25, nibble 5: 10 + 80 + 20 = 110 up; index becomes 29 (step 118).
    {"IndexTableUsedForNextStep", 0, 25, {0x5, 0x8}, {110, 110 - 14}},
};

void PrintTo(const NibbleCase& c, std::ostream* os) { *os << c.name; }

class ImaAdpcmNibbles : public ::testing::TestWithParam<NibbleCase> {};

TEST_P(ImaAdpcmNibbles, DecodesLeftChannel) {
  const NibbleCase& c = GetParam();
  std::vector<uint8_t> block = Block(16, c.initial, c.stepIndex, 0, 0);
  // Left group: bytes 8..11, low nibble first.
  for (size_t i = 0; i < c.nibbles.size(); ++i) {
    uint8_t& byte = block[8 + i / 2];
    byte = static_cast<uint8_t>(i % 2 == 0 ? (byte & 0xF0) | c.nibbles[i]
                                           : (byte & 0x0F) | c.nibbles[i] << 4);
  }
  const std::vector<int16_t> pcm = Decode(block, 16);
  EXPECT_EQ(pcm[0], c.initial) << "frame 0 is the header sample";
  for (size_t i = 0; i < c.expected.size(); ++i)
    EXPECT_EQ(pcm[(i + 1) * 2], c.expected[i]) << "left sample " << i + 1;
  // The right channel, all zero nibbles at index 0, stays at its header value.
  for (size_t frame = 0; frame < 9; ++frame) EXPECT_EQ(pcm[frame * 2 + 1], 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, ImaAdpcmNibbles, ::testing::ValuesIn(kNibbleCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Bytes of a block go low nibble then high nibble; groups of 4 bytes alternate
// left, right, left, right; channel 0 lands in the even samples.
TEST(ImaAdpcmLayout, GroupsAlternateChannelsLowNibbleFirst) {
  std::vector<uint8_t> block = Block(24, 1000, 0, -1000, 0);
  block[8] = 0x01;   // left group 0, byte 0: frame 1 +1, frame 2 +0
  block[19] = 0x10;  // left group 1, byte 3: frame 15 +0, frame 16 +1
  block[20] = 0x09;  // right group 1, byte 0: frame 9 -1
  const std::vector<int16_t> pcm = Decode(block, 24);
  ASSERT_EQ(pcm.size(), 17u * 2);
  for (size_t frame = 0; frame < 17; ++frame) {
    const int left = frame == 0 ? 1000 : frame < 16 ? 1001 : 1002;
    const int right = frame < 9 ? -1000 : -1001;
    EXPECT_EQ(pcm[frame * 2], left) << "frame " << frame;
    EXPECT_EQ(pcm[frame * 2 + 1], right) << "frame " << frame;
  }
}

TEST(ImaAdpcmLayout, EachBlockStartsFromItsOwnHeader) {
  std::vector<uint8_t> source = Block(16, 0, 0, 0, 0);
  source[8] = 0x77;  // drives block 1's left channel up to index 16
  const std::vector<uint8_t> second = Block(16, -300, 0, 400, 0);
  source.insert(source.end(), second.begin(), second.end());
  const std::vector<int16_t> pcm = Decode(source, 16);
  EXPECT_EQ(pcm[9 * 2], -300);
  EXPECT_EQ(pcm[9 * 2 + 1], 400);
  EXPECT_EQ(pcm[17 * 2], -300) << "index starts again at the header's 0";
}

struct CountCase {
  const char* name;
  uint16_t blockAlign;
  size_t sourceBytes;
  size_t expectedBytes;
};

const CountCase kCountCases[] = {
    {"OneBlockOf1024Gives1017Frames", 1024, 1024, 1017 * 4},
    {"TwoAndAHalfBlocksGiveTwo", 1024, 2560, 2 * 1017 * 4},
    {"LessThanABlockGivesNothing", 1024, 1023, 0},
    {"EightByteBlocksGiveOneFrameEach", 8, 8 * 5 + 3, 5 * 4},
    {"Block512", 512, 512 * 3, 3 * 505 * 4},
    {"Block2048", 2048, 2048 * 2, 2 * 2041 * 4},
    {"BlockAlignBelow8IsRefused", 7, 70, 0},
    {"BlockAlignZeroIsRefused", 0, 70, 0},
    {"BlockAlignOffTheGroupsIsRefused", 20, 200, 0},
    {"BlockAlign1023IsRefused", 1023, 4092, 0},
};

void PrintTo(const CountCase& c, std::ostream* os) { *os << c.name; }

class ImaAdpcmCounts : public ::testing::TestWithParam<CountCase> {};

TEST_P(ImaAdpcmCounts, WritesWholeBlocksOnly) {
  const CountCase& c = GetParam();
  std::vector<uint8_t> source(c.sourceBytes, 0x3C);
  // Output past what the decoder reports must stay untouched.
  std::vector<uint8_t> destination(c.expectedBytes + 64, 0xA5);
  const size_t written =
      DecodeImaAdpcm(source.data(), source.size(), destination.data(), c.blockAlign);
  EXPECT_EQ(written, c.expectedBytes);
  for (size_t i = c.expectedBytes; i < destination.size(); ++i)
    ASSERT_EQ(destination[i], 0xA5) << "byte " << i << " past the output";
}

INSTANTIATE_TEST_SUITE_P(Cases, ImaAdpcmCounts, ::testing::ValuesIn(kCountCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The frames of a block, and the whole blocks a sound buffer of pcmBytes is
// filled from: what the loader and ksound-asset reckon an effect's length by.
struct BlockSizeCase {
  uint32_t blockAlign;
  uint32_t frames;  // a block's header sample and two per byte after it, per channel
  uint32_t pcmBytes;
  uint32_t blocks;
};

const BlockSizeCase kBlockSizes[] = {
    {2048, 2041, 2 * 2041 * 4, 2},
    {2048, 2041, 2 * 2041 * 4 - 1, 1},
    {1024, 1017, 1017 * 4, 1},
    {36, 29, 29 * 4 - 1, 0},
    {8, 1, 5 * 4 + 3, 5},
    {7, 0, 1000, 0},
    {0, 0, 1000, 0},
};

TEST(ImaAdpcmLayout, FramesPerBlockAndTheBlocksThatFitABuffer) {
  for (const BlockSizeCase& c : kBlockSizes) {
    SCOPED_TRACE("block align " + std::to_string(c.blockAlign));
    EXPECT_EQ(ImaAdpcmBlockFrames(c.blockAlign), c.frames);
    EXPECT_EQ(ImaAdpcmBlocksFitting(c.pcmBytes, c.blockAlign), c.blocks);
    if (!IsDecodableImaAdpcmBlockAlign(c.blockAlign)) continue;
    // The decoder writes exactly those blocks' frames.
    const std::vector<uint8_t> source(size_t{c.blocks} * c.blockAlign, 0x3C);
    std::vector<uint8_t> pcm(c.pcmBytes);
    EXPECT_EQ(DecodeImaAdpcm(source.data(), source.size(), pcm.data(), c.blockAlign),
              size_t{c.blocks} * c.frames * 4);
  }
}

TEST(ImaAdpcmDecoder, DecodesFromAnUnalignedSourceAndDestination) {
  std::vector<uint8_t> source = Block(16, 1234, 0, -4321, 0);
  source[8] = 0x77;
  const std::vector<int16_t> aligned = Decode(source, 16);
  std::vector<uint8_t> shiftedSource(1, 0);
  shiftedSource.insert(shiftedSource.end(), source.begin(), source.end());
  std::vector<uint8_t> shiftedOut(9 * 4 + 1);
  ASSERT_EQ(DecodeImaAdpcm(shiftedSource.data() + 1, 16, shiftedOut.data() + 1, 16), 36u);
  for (size_t i = 0; i < aligned.size(); ++i) {
    const int16_t sample = static_cast<int16_t>(shiftedOut[1 + 2 * i] | shiftedOut[2 + 2 * i] << 8);
    EXPECT_EQ(sample, aligned[i]);
  }
}

// ---- Against ffmpeg as an independent decoder ----

bool HaveFfmpeg() { return std::system("ffmpeg -version > /dev/null 2>&1") == 0; }

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

// The block align and the data chunk of a RIFF file, walking every chunk (the
// file ffmpeg writes has a 20-byte format chunk and a fact chunk).
bool ParseRiff(const std::vector<uint8_t>& file, uint16_t* blockAlign, std::vector<uint8_t>* data) {
  if (file.size() < 12 || std::string(file.begin(), file.begin() + 4) != "RIFF") return false;
  bool haveFormat = false;
  size_t at = 12;
  while (at + 8 <= file.size()) {
    const std::string tag(file.begin() + at, file.begin() + at + 4);
    const uint32_t size = Le32(file, at + 4);
    const size_t body = at + 8;
    if (tag == "fmt " && size >= 14) {
      *blockAlign = static_cast<uint16_t>(file[body + 12] | file[body + 13] << 8);
      haveFormat = true;
    } else if (tag == "data") {
      const size_t end = std::min(file.size(), body + size);
      data->assign(file.begin() + body, file.begin() + end);
      return haveFormat;
    }
    at = body + size + (size & 1);
  }
  return false;
}

bool HaveSox() { return std::system("sox --version > /dev/null 2>&1") == 0; }

int16_t SampleAt(const std::vector<uint8_t>& raw, size_t index) {
  return static_cast<int16_t>(raw[2 * index] | raw[2 * index + 1] << 8);
}

// ffmpeg encodes; ffmpeg and, where installed, sox decode as black boxes.
//
// ffmpeg's decoder forms each difference in one rounding, (2m + 1) x step / 8,
// where the IMA rules (and we) add the truncated terms step >> 3, step,
// step >> 1, step >> 2: its difference is 0, 1 or 2 larger in magnitude, in
// the same direction, while the step indices, which depend on the nibbles
// alone, agree. So against ffmpeg every sample is checked: the header samples
// exactly, and each decoded sample by its step from the sample before, which
// must be ours or up to 2 more in the same direction (a step that ends on a
// rail is clipped differently and is only checked to lie on the rail's side).
// sox follows the IMA rules and must agree sample for sample.
class ImaAdpcmAgainstFfmpeg : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
    char pattern[] = "/tmp/ksound_ima_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    directory = pattern;
  }
  void TearDown() override {
    if (!directory.empty()) std::system(("rm -rf '" + directory + "'").c_str());
  }

  void Compare(const std::vector<int16_t>& signal, const std::string& encoderOptions) {
    std::vector<uint8_t> raw;
    for (int16_t s : signal) Append16(raw, static_cast<uint16_t>(s));
    WriteFile(directory + "/in.raw", raw);
    const std::string encode = "ffmpeg -v error -y -f s16le -ar 22050 -ac 2 -i '" + directory +
                               "/in.raw' -c:a adpcm_ima_wav " + encoderOptions + " '" + directory +
                               "/out.wav'";
    ASSERT_EQ(std::system(encode.c_str()), 0) << encode;
    const std::string decode =
        "ffmpeg -v error -y -i '" + directory + "/out.wav' -f s16le '" + directory + "/ffmpeg.raw'";
    ASSERT_EQ(std::system(decode.c_str()), 0) << decode;

    uint16_t blockAlign = 0;
    std::vector<uint8_t> blocks;
    ASSERT_TRUE(ParseRiff(ReadFile(directory + "/out.wav"), &blockAlign, &blocks));
    ASSERT_TRUE(IsDecodableImaAdpcmBlockAlign(blockAlign)) << blockAlign;
    const size_t framesPerBlock = blockAlign - 7u;

    size_t written = 0;
    const std::vector<int16_t> ours = Decode(blocks, blockAlign, &written);
    ASSERT_EQ(written, blocks.size() / blockAlign * framesPerBlock * 4);
    ASSERT_GE(ours.size(), signal.size()) << "the blocks cover the whole signal";

    const std::vector<uint8_t> ffmpeg = ReadFile(directory + "/ffmpeg.raw");
    ASSERT_EQ(ffmpeg.size() / 2, ours.size()) << "same frames from the same blocks";
    double differenceEnergy = 0;
    double signalEnergy = 0;
    size_t failures = 0;
    auto fail = [&](size_t i, const char* what) {
      if (++failures <= 5)
        ADD_FAILURE() << what << " at sample " << i << " (frame " << i / 2 << ", channel " << i % 2
                      << ", frame " << (i / 2) % framesPerBlock << " of its block): ours "
                      << ours[i] << ", ffmpeg " << SampleAt(ffmpeg, i);
    };
    for (size_t i = 0; i < ours.size(); ++i) {
      const int theirs = SampleAt(ffmpeg, i);
      const int difference = std::abs(ours[i] - theirs);
      differenceEnergy += static_cast<double>(difference) * difference;
      signalEnergy += static_cast<double>(theirs) * theirs;
      if ((i / 2) % framesPerBlock == 0) {
        if (difference != 0) fail(i, "header sample differs");
        continue;
      }
      const int ourStep = ours[i] - ours[i - 2];
      const int theirStep = theirs - SampleAt(ffmpeg, i - 2);
      const bool onRail =
          ours[i] == 32767 || ours[i] == -32768 || theirs == 32767 || theirs == -32768;
      if (onRail) {
        if ((ourStep > 0 && theirStep < 0) || (ourStep < 0 && theirStep > 0))
          fail(i, "steps to opposite rails");
        continue;
      }
      const int extra = ourStep >= 0 && theirStep >= 0   ? theirStep - ourStep
                        : ourStep <= 0 && theirStep <= 0 ? ourStep - theirStep
                                                         : -1;
      if (extra < 0 || extra > 2) fail(i, "decoded step differs by more than ffmpeg's rounding");
    }
    EXPECT_EQ(failures, 0u) << "block align " << blockAlign;
    // The rounding makes a small drift within each block, far below the
    // signal: 40 dB down at least.
    EXPECT_LT(differenceEnergy, signalEnergy * 1e-4);

    if (!HaveSox()) {
      std::printf("sox not installed: exact comparison skipped\n");
      return;
    }
    const std::string soxDecode =
        "sox '" + directory + "/out.wav' -t s16 '" + directory + "/sox.raw'";
    ASSERT_EQ(std::system(soxDecode.c_str()), 0) << soxDecode;
    const std::vector<uint8_t> sox = ReadFile(directory + "/sox.raw");
    ASSERT_EQ(sox.size() / 2, ours.size());
    size_t mismatches = 0;
    for (size_t i = 0; i < ours.size(); ++i) {
      if (ours[i] != SampleAt(sox, i) && ++mismatches <= 5)
        ADD_FAILURE() << "sample " << i << ": ours " << ours[i] << ", sox " << SampleAt(sox, i);
    }
    EXPECT_EQ(mismatches, 0u) << "block align " << blockAlign;
  }

  std::string directory;
};

// Two tones, different on each side, with noise and a burst that drives the
// step index to its top and the samples into saturation.
std::vector<int16_t> TestSignal(size_t frames) {
  std::mt19937 random(1234);
  std::uniform_int_distribution<int> noise(-2000, 2000);
  std::vector<int16_t> out;
  const double pi = std::acos(-1.0);
  for (size_t i = 0; i < frames; ++i) {
    double left = 9000 * std::sin(2 * pi * 440 * i / 22050.0) + noise(random);
    double right = 6000 * std::sin(2 * pi * 1250 * i / 22050.0 + 1) + noise(random) / 2;
    if (i > frames / 2 && i < frames / 2 + 3000) {
      left = (i / 7) % 2 ? 32767 : -32768;
      right = (i / 3) % 2 ? 30000 : -30000;
    }
    out.push_back(static_cast<int16_t>(std::max(-32768.0, std::min(32767.0, left))));
    out.push_back(static_cast<int16_t>(std::max(-32768.0, std::min(32767.0, right))));
  }
  return out;
}

TEST_F(ImaAdpcmAgainstFfmpeg, DefaultBlockSize) { Compare(TestSignal(22050 * 2), ""); }

TEST_F(ImaAdpcmAgainstFfmpeg, OtherBlockSizes) {
  // Older ffmpeg builds have no block_size option; the default case above
  // still runs there.
  if (std::system("ffmpeg -v quiet -h encoder=adpcm_ima_wav 2>/dev/null | grep -q block_size") != 0)
    GTEST_SKIP() << "this ffmpeg cannot choose the block size";
  for (const char* size : {"512", "1024", "2048"}) {
    SCOPED_TRACE(size);
    Compare(TestSignal(22050), std::string("-block_size ") + size);
  }
}

}  // namespace

}  // namespace ksound
