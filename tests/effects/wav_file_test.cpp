/*
 * Checks how WavFile walks the headers of a wav file, which rule it names when it turns one down,
 * and what Read puts in the caller's buffer for PCM and IMA ADPCM data. A WavBuilder describes the
 * file field by field, AddWav stores it under a name and Open parses it, so a test can bend one
 * field and look at the sizes, the refusal and the printed text. Open keeps the file open for a
 * later Read, so the tests also count open files after Close or destruction.
 */
#include "effects/wav_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/utf16.h"
#include "effects/ima_adpcm.h"
#include "effects_fixture.h"

namespace ksound {

namespace {

// The reader alone: the test's files are the current context's.
class WavFileTest : public EffectsContextTest {
 protected:
  // Opens the file added under name; returns Open's result.
  int Open(WavFile& wav, const std::string& name) { return wav.Open(Path(name).c_str()); }
};

// Samples rise by 37 from -3000: i = 0 gives -3000 and i = 1 gives -2963. The unsigned arithmetic
// wraps at first and the cast brings it back; the longest ramp here, 200 samples, ends at 4363,
// inside 16 bits.
std::vector<int16_t> Ramp(size_t count) {
  std::vector<int16_t> out;
  for (size_t i = 0; i < count; ++i) out.push_back(static_cast<int16_t>(i * 37 - 3000));
  return out;
}

// Bytes go 1, 8, 15 and on, modulo 256. The pattern repeats only after 256 bytes, so data read
// from a slightly wrong offset does not match.
std::vector<uint8_t> RampBytes(size_t count) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i < count; ++i) out.push_back(static_cast<uint8_t>(i * 7 + 1));
  return out;
}

// One layout Open must accept. dataSize is the size field of the data chunk as it stands, which in
// the IMA ADPCM files counts decoded PCM bytes and not the compressed bytes that follow.
// dataPosition is the file offset of the first sample byte.
struct AcceptedCase {
  const char* name;
  WavBuilder wav;
  uint32_t dataSize;
  uint32_t dataPosition;
  WAVEFORMATEX pcmFormat;  // what GetPcmFormat must give
};

void PrintTo(const AcceptedCase& c, std::ostream* os) { *os << c.name; }

WavBuilder WithFormatBytes(WavBuilder wav, uint32_t bytes) {
  wav.formatChunkBytes = bytes;
  return wav;
}

// The size field is given apart from the content, so a chunk can declare a size that differs from
// the bytes it holds, such as 1000 over four bytes.
WavBuilder WithMiddle(WavBuilder wav, const std::string& tag, uint32_t sizeField,
                      std::vector<uint8_t> content) {
  wav.middleTag = tag;
  wav.middleSizeField = sizeField;
  wav.middleContent = std::move(content);
  return wav;
}

WavBuilder ImaBlocks(uint16_t blockAlign, size_t blocks) {
  return ImaAdpcmWav(22050, blockAlign, RampBytes(blockAlign * blocks));
}

// Offsets add up from the layout: 12 bytes of RIFF header, 8 of format chunk header, 16 of format
// and 8 of data chunk header give 44. An 18-byte format makes it 46, and a chunk in between with
// four content bytes adds 12. An IMA ADPCM block of B bytes holds B - 7 stereo frames, one in its
// 8-byte header and one for each later byte, so 1024 bytes give 1017 frames or 4068 PCM bytes.
std::vector<AcceptedCase> AcceptedCases() {
  const WAVEFORMATEX mono16 = {1, 1, 22050, 44100, 2, 16, 0};
  const WAVEFORMATEX stereo8 = {1, 2, 11025, 22050, 2, 8, 0};
  const WAVEFORMATEX mono8 = {1, 1, 11025, 11025, 1, 8, 0};
  const WAVEFORMATEX stereo16 = {1, 2, 44100, 176400, 4, 16, 0};
  // The format asked for is that of the decoded sound: tag 1, 4 bytes a frame and 22050 x 4 =
  // 88200 bytes a second, although the file itself is tagged IMA ADPCM.
  const WAVEFORMATEX imaPcm = {1, 2, 22050, 88200, 4, 16, 0};
  WavBuilder mono18 = WithFormatBytes(Pcm16Wav(1, 22050, Ramp(100)), 18);
  WavBuilder imaShort = WithFormatBytes(ImaBlocks(1024, 2), 16);
  return {
      {"Pcm16MonoWith16ByteFormat", Pcm16Wav(1, 22050, Ramp(100)), 200, 44, mono16},
      {"Pcm8Stereo", Pcm8Wav(2, 11025, RampBytes(300)), 300, 44, stereo8},
      {"Pcm8Mono", Pcm8Wav(1, 11025, RampBytes(301)), 301, 44, mono8},
      {"Pcm16Stereo", Pcm16Wav(2, 44100, Ramp(200)), 400, 44, stereo16},
      {"Pcm16MonoWith18ByteFormat", mono18, 200, 46, mono16},
      {"FactChunkIsSkipped", Pcm16Wav(1, 22050, Ramp(100)).WithFact(100), 200, 56, mono16},
      // Only the 8 bytes are skipped; the size field is not followed.
      {"AnyEightByteChunkIsSkipped",
       WithMiddle(Pcm16Wav(1, 22050, Ramp(100)), "junk", 1000, {1, 2, 3, 4}), 200, 56, mono16},
      {"ImaAdpcmStereo18ByteFormat", ImaBlocks(1024, 2), 2 * 4068, 46, imaPcm},
      {"ImaAdpcmWithFact", ImaBlocks(512, 3).WithFact(3 * 505), 3 * 505 * 4, 58, imaPcm},
      {"ImaAdpcm16ByteFormat", imaShort, 2 * 4068, 44, imaPcm},
      // The declared size is only read here; a larger one than the file holds
      // is the short-read case of Read.
      {"DataLargerThanTheFile", Pcm16Wav(1, 22050, Ramp(10)).WithDataSize(1000000), 1000000, 44,
       mono16},
  };
}

class WavFileAccepts : public WavFileTest, public ::testing::WithParamInterface<AcceptedCase> {};

TEST_P(WavFileAccepts, OpensWithFormatAndDataPosition) {
  const AcceptedCase& c = GetParam();
  AddWav("a.wav", c.wav);
  WavFile wav;
  std::string printed = Printed([&] { EXPECT_EQ(Open(wav, "a.wav"), 1); });
  EXPECT_EQ(printed, "");
  EXPECT_EQ(wav.dataSize, c.dataSize);
  EXPECT_EQ(wav.dataPosition, c.dataPosition);
  const WAVEFORMATEX format = wav.GetPcmFormat();
  EXPECT_EQ(format.wFormatTag, c.pcmFormat.wFormatTag);
  EXPECT_EQ(format.nChannels, c.pcmFormat.nChannels);
  EXPECT_EQ(format.nSamplesPerSec, c.pcmFormat.nSamplesPerSec);
  EXPECT_EQ(format.nAvgBytesPerSec, c.pcmFormat.nAvgBytesPerSec);
  EXPECT_EQ(format.nBlockAlign, c.pcmFormat.nBlockAlign);
  EXPECT_EQ(format.wBitsPerSample, c.pcmFormat.wBitsPerSample);
  EXPECT_EQ(format.cbSize, c.pcmFormat.cbSize);
  wav.Close();
  EXPECT_EQ(files.OpenFiles(), 0);
}

INSTANTIATE_TEST_SUITE_P(Layouts, WavFileAccepts, ::testing::ValuesIn(AcceptedCases()),
                         [](const auto& info) { return std::string(info.param.name); });

struct RefusedCase {
  const char* name;
  WavBuilder wav;
  const char* printed;
  WavRefusal refusal;  // the rule Open names for it
};

void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

std::vector<RefusedCase> RefusedCases() {
  const WavBuilder pcm = Pcm16Wav(1, 22050, Ramp(100));
  WavBuilder riff = pcm;
  riff.riffTag = "RIFX";
  WavBuilder wave = pcm;
  wave.waveTag = "AVI ";
  WavBuilder formatLater = pcm;
  formatLater.formatTagName = "fact";
  WavBuilder float32 = Pcm16Wav(1, 22050, Ramp(100));
  float32.formatTag = 3;
  float32.bitsPerSample = 32;
  WavBuilder gsm = pcm;
  gsm.formatTag = 0x31;
  WavBuilder monoIma = ImaBlocks(512, 2);
  monoIma.channels = 1;
  // Format chunks of 16 and 18 bytes are accepted. This one has 18 plus 2 extra bytes and is
  // refused for its length, although its 1017 = 1024 - 7 samples fit the block.
  WavBuilder standardIma = ImaBlocks(1024, 2);
  standardIma.formatChunkBytes = 20;
  standardIma.extraSize = 2;
  standardIma.formatExtra = {0xF9, 0x03};  // 1017 samples per block
  WavBuilder noData = pcm;
  noData.dataTag = "datb";
  // The reader steps over one chunk of 12 bytes between format and data, and here it then expects
  // the data tag at offset 48. Chunks with 2 or 6 content bytes, a LIST chunk or a second fact
  // chunk put something else there. A format chunk of 0 bytes is not too long, so it gets as far
  // as the encoding rule.
  std::vector<RefusedCase> cases = {
      {"RiffTag", riff, "", WavRefusal::kNotRiffWave},
      {"WaveTag", wave, "", WavRefusal::kNotRiffWave},
      {"FormatChunkNotFirst", formatLater, "", WavRefusal::kFormatChunkNotFirst},
      {"FormatChunkOf20Bytes", WithFormatBytes(pcm, 20), "", WavRefusal::kFormatChunkTooLong},
      // Declared sizes only: the file holds the usual 16 bytes, so a reader
      // that followed the size would run off the end.
      {"FormatChunkOf19Bytes", Pcm16Wav(1, 22050, Ramp(100)).WithFormatSize(19), "",
       WavRefusal::kFormatChunkTooLong},
      {"FormatChunkOf2GBytes", Pcm16Wav(1, 22050, Ramp(100)).WithFormatSize(0x80000000u), "",
       WavRefusal::kFormatChunkTooLong},
      {"FormatChunkOf4GBytes", Pcm16Wav(1, 22050, Ramp(100)).WithFormatSize(0xFFFFFFFFu), "",
       WavRefusal::kFormatChunkTooLong},
      {"StandardImaAdpcmFormatChunk", standardIma, "", WavRefusal::kFormatChunkTooLong},
      {"FloatFormatTag3", float32, "", WavRefusal::kEncoding},
      {"OtherFormatTag", gsm, "", WavRefusal::kEncoding},
      {"FormatTagZero", WithFormatBytes(pcm, 0), "", WavRefusal::kEncoding},
      {"MonoImaAdpcm", monoIma, "[Sound]\tWavFile: Unsuport one channel IMA-ADPCM file\n",
       WavRefusal::kMonoImaAdpcm},
      {"ListChunk",
       WithMiddle(pcm, "LIST", 16,
                  {'I', 'N', 'F', 'O', 'I', 'S', 'F', 'T', 4, 0, 0, 0, 'k', 's', 0, 0}),
       "", WavRefusal::kNoDataChunk},
      {"ChunkOf2Bytes", WithMiddle(pcm, "junk", 2, {0, 0}), "", WavRefusal::kNoDataChunk},
      {"ChunkOf6Bytes", WithMiddle(pcm, "junk", 6, {0, 0, 0, 0, 0, 0}), "",
       WavRefusal::kNoDataChunk},
      {"TwoFactChunks",
       WithMiddle(pcm, "fact", 4, {1, 0, 0, 0, 'f', 'a', 'c', 't', 4, 0, 0, 0, 1, 0, 0, 0}), "",
       WavRefusal::kNoDataChunk},
      {"NoDataTag", noData, "", WavRefusal::kNoDataChunk},
  };
  // Block aligns with no stereo block layout.
  for (uint16_t blockAlign : {0, 1, 7, 9, 12, 20, 1023}) {
    // The align is changed after the build, so only that field is wrong. A stereo block has an
    // 8-byte header and then 8-byte groups, four bytes per channel, so 12 and 20 fail although
    // they divide by four.
    WavBuilder ima = ImaAdpcmWav(22050, 1024, RampBytes(2048));
    ima.blockAlign = blockAlign;
    cases.push_back({"ImaAdpcmBlockAlign", ima, "", WavRefusal::kImaAdpcmBlockAlign});
  }
  return cases;
}

class WavFileRefuses : public WavFileTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(WavFileRefuses, FailsWithItsMessageOnly) {
  const RefusedCase& c = GetParam();
  AddWav("bad.wav", c.wav);
  WavFile wav;
  const std::string printed = Printed([&] { EXPECT_EQ(Open(wav, "bad.wav"), 0); });
  EXPECT_EQ(printed, c.printed);
  EXPECT_EQ(wav.refusal, c.refusal);
  EXPECT_EQ(wav.dataPosition, 0u);
  wav.Close();
  EXPECT_EQ(files.OpenFiles(), 0) << "a failed open keeps its file until Close";
}

INSTANTIATE_TEST_SUITE_P(Layouts, WavFileRefuses, ::testing::ValuesIn(RefusedCases()),
                         [](const auto& info) {
                           // The block-align cases share one name and GoogleTest needs unique test
                           // names, so the index is appended.
                           return std::string(info.param.name) + std::to_string(info.index);
                         });

// Every cut inside the headers fails the checks; a cut right after them opens
// with the samples all missing.
TEST_F(WavFileTest, TruncatedHeadersFail) {
  for (const WavBuilder& full : {Pcm16Wav(2, 22050, Ramp(64)),
                                 Pcm16Wav(1, 22050, Ramp(64)).WithFact(64), ImaBlocks(512, 1)}) {
    const size_t headers = full.Build().size() - full.data.size();
    for (size_t cut = 0; cut <= headers; ++cut) {
      WavBuilder wav = full;
      wav.truncateTo = cut;
      AddWav("cut.wav", wav);
      WavFile file;
      EXPECT_EQ(Open(file, "cut.wav"), cut == headers ? 1 : 0) << "cut at " << cut;
      // The first 20 bytes are the RIFF header and the format chunk header. With a 16-byte format
      // and no fact chunk, cuts at 0 to 19 end there, 20 to 35 in the format chunk, 36 to 43
      // before the data chunk, and 44 opens.
      const WavRefusal expected = cut == headers ? WavRefusal::kNone
                                  : cut < 20     ? WavRefusal::kEndsInRiffHeader
                                  : cut < 20 + full.formatChunkBytes
                                      ? WavRefusal::kEndsInFormatChunk
                                      : WavRefusal::kEndsBeforeDataChunk;
      EXPECT_EQ(file.refusal, expected) << "cut at " << cut;
    }
  }
  // No Close is needed: each WavFile goes out of scope at the end of its pass, and its destructor
  // releases the file.
  EXPECT_EQ(files.OpenFiles(), 0);
}

TEST_F(WavFileTest, MissingFileOrNoFileSystemFails) {
  WavFile wav;
  EXPECT_EQ(Open(wav, "missing.wav"), 0);
  EXPECT_EQ(wav.file, nullptr);
  EXPECT_EQ(wav.refusal, WavRefusal::kCannotOpen);
  AddWav("a.wav", Pcm16Wav(1, 22050, Ramp(10)));
  // The file exists this time, so the failure comes from the null file system.
  EXPECT_EQ(wav.Open(nullptr, Path("a.wav").c_str()), 0);
  EXPECT_EQ(wav.refusal, WavRefusal::kCannotOpen);
}

// Each Open lets go of the file held before, even when the new one is refused. After a refusal the
// count is still one, because the refused file is now the held one.
TEST_F(WavFileTest, OpenAgainReleasesTheFirstFile) {
  AddWav("a.wav", Pcm16Wav(1, 22050, Ramp(10)));
  AddWav("bad.wav", WithFormatBytes(Pcm16Wav(1, 22050, Ramp(10)), 19));
  WavFile wav;
  ASSERT_EQ(Open(wav, "a.wav"), 1);
  ASSERT_EQ(Open(wav, "a.wav"), 1);
  EXPECT_EQ(files.OpenFiles(), 1);
  ASSERT_EQ(Open(wav, "bad.wav"), 0);
  EXPECT_EQ(files.OpenFiles(), 1) << "the failed file stays until Close";
  ASSERT_EQ(Open(wav, "a.wav"), 1);
  EXPECT_EQ(files.OpenFiles(), 1);
  {
    WavFile other;
    ASSERT_EQ(Open(other, "bad.wav"), 0);
  }
  EXPECT_EQ(files.OpenFiles(), 1) << "destruction closes";
  wav.Close();
  EXPECT_EQ(files.OpenFiles(), 0);
  EXPECT_EQ(wav.dataSize, 0u);
  EXPECT_EQ(wav.dataPosition, 0u);
}

TEST_F(WavFileTest, ReadsPcmBytesAndLeavesTheRestOnAShortFile) {
  const std::vector<uint8_t> samples = RampBytes(300);
  // 300 bytes are stored but 400 are declared. Read must fill the first 300 and leave the last 100
  // at 0xCD, so a caller that needs defined bytes there has to fill the buffer beforehand.
  AddWav("a.wav", Pcm8Wav(1, 11025, samples).WithDataSize(400));
  WavFile wav;
  ASSERT_EQ(Open(wav, "a.wav"), 1);
  std::vector<uint8_t> buffer(wav.dataSize, 0xCD);
  wav.Read(buffer.data(), static_cast<DWORD>(buffer.size()));
  EXPECT_TRUE(std::equal(samples.begin(), samples.end(), buffer.begin()));
  for (size_t i = samples.size(); i < buffer.size(); ++i) ASSERT_EQ(buffer[i], 0xCD) << i;
}

// A stream and the number of blocks Read must decode from it: the smaller of the whole blocks in
// the file and the whole decoded blocks that fit in readBytes.
struct ImaReadCase {
  const char* name;
  uint16_t blockAlign;
  size_t blocksInFile;  // compressed bytes: blocksInFile x B plus extraBytes
  size_t extraBytes;
  uint32_t readBytes;  // what Read is asked for
  size_t blocksDecoded;
};

void PrintTo(const ImaReadCase& c, std::ostream* os) { *os << c.name; }

// In the partial case 3 x 4068 + 4000 = 16204 bytes have room for three decoded blocks, so the
// fourth stays undecoded though the file holds it. In the short case eight blocks are asked for,
// five arrive whole, and the 300 bytes after them are less than a 512-byte block.
const ImaReadCase kImaReadCases[] = {
    // Data size 32544 with B = 1024: 8 blocks of 4068 PCM bytes.
    {"EightBlocksOf1024", 1024, 8, 100, 32544, 8},
    {"PartialBlockOfPcmRoomIsNotRead", 1024, 4, 0, 3 * 4068 + 4000, 3},
    {"ShortFileDecodesWholeBlocksThatArrived", 512, 5, 300, 8 * 505 * 4, 5},
    {"BlockOf8GivesOneFrame", 8, 10, 0, 40, 10},
    // More compressed bytes than the reader takes in at once.
    {"LongStreamOf512", 512, 300, 0, 300 * 505 * 4, 300},
    {"LongStreamCutInItsThirdPiece", 512, 290, 300, 300 * 505 * 4, 290},
    {"LongStreamOf2048", 2048, 70, 0, 70 * 2041 * 4, 70},
};

class WavFileReadsImaAdpcm : public WavFileTest,
                             public ::testing::WithParamInterface<ImaReadCase> {};

TEST_P(WavFileReadsImaAdpcm, DecodesTheWholeBlocksThatFit) {
  const ImaReadCase& c = GetParam();
  // Each block takes B - 7 frames, so the wave fills the blocks exactly: five blocks of 512 take 5
  // x 505 = 2525 frames and give 2560 bytes. The bytes added next stand for an incomplete last
  // block.
  std::vector<uint8_t> compressed = EncodeImaAdpcmStereo(
      SineWave(22050, 300, 12000, c.blocksInFile * (c.blockAlign - 7), 2), c.blockAlign);
  compressed.resize(compressed.size() + c.extraBytes, 0x5A);
  AddWav("a.wav", ImaAdpcmWav(22050, c.blockAlign, compressed).WithDataSize(c.readBytes));
  WavFile wav;
  ASSERT_EQ(Open(wav, "a.wav"), 1);
  ASSERT_EQ(wav.dataSize, c.readBytes);
  std::vector<uint8_t> buffer(c.readBytes, 0xCD);
  wav.Read(buffer.data(), c.readBytes);

  const size_t decodedBytes = c.blocksDecoded * (c.blockAlign - 7u) * 4;
  std::vector<uint8_t> expected(decodedBytes);
  // The whole stream goes through the decoder in one call as the reference. For the long streams a
  // match shows that Read loses and repeats nothing where its pieces meet.
  ASSERT_EQ(DecodeImaAdpcm(compressed.data(), c.blocksDecoded * c.blockAlign, expected.data(),
                           c.blockAlign),
            decodedBytes);
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), buffer.begin()));
  for (size_t i = decodedBytes; i < buffer.size(); ++i) ASSERT_EQ(buffer[i], 0xCD) << i;
  wav.Close();
  EXPECT_EQ(wav.blockBuffer, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Cases, WavFileReadsImaAdpcm, ::testing::ValuesIn(kImaReadCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The standard stereo IMA ADPCM rates become these PCM byte rates.
TEST_F(WavFileTest, ImaAdpcmPcmByteRates) {
  // The PCM byte rate is the frame rate times 4, two channels of two bytes: 11025 x 4 = 44100.
  const std::pair<uint32_t, uint32_t> rates[] = {
      {8000, 32000}, {11025, 44100}, {22050, 88200}, {44100, 176400}};
  for (const auto& rate : rates) {
    WavBuilder ima = ImaAdpcmWav(rate.first, 512, RampBytes(512));
    AddWav("rate.wav", ima);
    WavFile wav;
    ASSERT_EQ(Open(wav, "rate.wav"), 1);
    EXPECT_EQ(wav.GetPcmFormat().nSamplesPerSec, rate.first);
    EXPECT_EQ(wav.GetPcmFormat().nAvgBytesPerSec, rate.second);
  }
}

}  // namespace

}  // namespace ksound
