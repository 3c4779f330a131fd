/*
 * Compares the verdict CheckEffectFile gives on a wav file with what LoadWavSound does with the
 * same file on a device. Each case is stored, judged first and then loaded, and the two must agree
 * on success and on the reader's printed line. The verdict carries the refusal, the buffer format
 * or size fault behind it, and the facts read before the check stopped, which the last test
 * inspects for refused files.
 */
#include "effects/wav_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "effects/wav_sound.h"
#include "effects_fixture.h"

namespace ksound {

namespace {

class EffectVerdictTest : public EffectsContextTest {
 protected:
  // The load half of the comparison needs a device, so it is made once the base class has set up
  // the context. An ASSERT that fails in SetUp keeps the test body from running.
  void SetUp() override {
    EffectsContextTest::SetUp();
    ASSERT_EQ(context->DeviceCreated(), 1);
  }
};

// In these cases formatFault is set only with kSoundBufferFormat and bytesFault only with
// kSoundBufferSize. A file the reader itself refuses has neither.
struct VerdictCase {
  const char* name;
  WavBuilder wav;
  WavRefusal refusal;
  WaveFormatFault formatFault;
  BufferBytesFault bytesFault;
};

void PrintTo(const VerdictCase& c, std::ostream* os) { *os << c.name; }

WavBuilder Mono16() { return Pcm16Wav(1, 22050, std::vector<int16_t>(100, 1000)); }

WavBuilder With(WavBuilder wav, uint16_t channels, uint16_t bits, uint16_t blockAlign,
                uint32_t rate) {
  wav.channels = channels;
  wav.bitsPerSample = bits;
  wav.blockAlign = blockAlign;
  wav.samplesPerSecond = rate;
  return wav;
}

// Six 16-bit channels come with a block align of 12 and 24-bit mono with 3, so the align matches
// and the named rule is the one that fails. The rates 99 and 200001 lie just outside the range.
// For the size, one 16-bit stereo frame of 4 bytes passes and a single mono sample of 2 bytes does
// not.
std::vector<VerdictCase> VerdictCases() {
  const WaveFormatFault noFormatFault = WaveFormatFault::kNone;
  const BufferBytesFault noBytesFault = BufferBytesFault::kNone;
  WavBuilder monoIma = ImaAdpcmWav(22050, 512, std::vector<uint8_t>(1024, 0x11));
  monoIma.channels = 1;
  // After the format the reader steps over 12 bytes, here LIST, its size and INFO, and finds ISFT
  // where the data tag would have to be.
  WavBuilder list = Mono16();
  list.middleTag = "LIST";
  list.middleSizeField = 4;
  list.middleContent = {'I', 'N', 'F', 'O', 'I', 'S', 'F', 'T', 2, 0, 0, 0, 'k', 0};
  return {
      {"Pcm16Mono", Mono16(), WavRefusal::kNone, noFormatFault, noBytesFault},
      {"Pcm8Stereo", Pcm8Wav(2, 11025, std::vector<uint8_t>(64, 128)), WavRefusal::kNone,
       noFormatFault, noBytesFault},
      {"ImaAdpcmStereo", ImaAdpcmWav(22050, 512, std::vector<uint8_t>(1024, 0x11)),
       WavRefusal::kNone, noFormatFault, noBytesFault},
      {"FourBytesAreEnough", Pcm16Wav(2, 22050, {1, 2}), WavRefusal::kNone, noFormatFault,
       noBytesFault},
      {"Pcm24Bit", With(Mono16(), 1, 24, 3, 22050), WavRefusal::kSoundBufferFormat,
       WaveFormatFault::kSampleWidth, noBytesFault},
      {"SixChannels", With(Mono16(), 6, 16, 12, 22050), WavRefusal::kSoundBufferFormat,
       WaveFormatFault::kChannelCount, noBytesFault},
      {"NoChannels", With(Mono16(), 0, 16, 2, 22050), WavRefusal::kSoundBufferFormat,
       WaveFormatFault::kDescribesNoSound, noBytesFault},
      {"RateBelow100Hz", With(Mono16(), 1, 16, 2, 99), WavRefusal::kSoundBufferFormat,
       WaveFormatFault::kRate, noBytesFault},
      {"RateAbove200kHz", With(Mono16(), 1, 16, 2, 200001), WavRefusal::kSoundBufferFormat,
       WaveFormatFault::kRate, noBytesFault},
      {"BlockAlignOfStereo", With(Mono16(), 1, 16, 4, 22050), WavRefusal::kSoundBufferFormat,
       WaveFormatFault::kBlockAlign, noBytesFault},
      {"NoSamples", Pcm16Wav(1, 22050, {}), WavRefusal::kSoundBufferSize, noFormatFault,
       BufferBytesFault::kOutOfRange},
      {"TwoBytes", Pcm16Wav(1, 22050, {7}), WavRefusal::kSoundBufferSize, noFormatFault,
       BufferBytesFault::kOutOfRange},
      {"LargerThanOneBuffer", Mono16().WithDataSize(kLargestBufferBytes + 1),
       WavRefusal::kSoundBufferSize, noFormatFault, BufferBytesFault::kOutOfRange},
      {"MonoImaAdpcm", monoIma, WavRefusal::kMonoImaAdpcm, noFormatFault, noBytesFault},
      {"ListChunk", list, WavRefusal::kNoDataChunk, noFormatFault, noBytesFault},
  };
}

class EffectVerdicts : public EffectVerdictTest,
                       public ::testing::WithParamInterface<VerdictCase> {};

// The verdict is the loader's: what it refuses fails to load on the device,
// what it passes loads, and both print the same lines.
TEST_P(EffectVerdicts, NameTheRuleAndAgreeWithTheLoad) {
  const VerdictCase& c = GetParam();
  AddWav("effect.wav", c.wav);
  WavVerdict verdict;
  const std::string checkPrinted =
      Printed([&] { verdict = CheckEffectFile(&files, Path("effect.wav").c_str()); });
  EXPECT_EQ(verdict.refusal, c.refusal);
  EXPECT_EQ(verdict.bufferFormatFault, c.formatFault);
  EXPECT_EQ(verdict.bufferBytesFault, c.bytesFault);
  // The facts are filled in for refused files too, so these two checks hold in every case of the
  // table.
  EXPECT_EQ(verdict.facts.format.nChannels, c.wav.channels);
  EXPECT_EQ(verdict.facts.formatChunkBytes, c.wav.formatChunkBytes);
  EXPECT_EQ(files.OpenFiles(), 0);

  WavSound* sound = nullptr;
  int loaded = 0;
  const std::string loadPrinted =
      Printed([&] { loaded = LoadWavSound(Path("effect.wav").c_str(), &sound); });
  EXPECT_EQ(loaded == 1, c.refusal == WavRefusal::kNone) << loadPrinted;
  // This is a prefix match, since a failing load adds lines of its own after the reader's. When
  // the check printed nothing, the empty text is found at 0 as well.
  EXPECT_EQ(loadPrinted.find(checkPrinted), 0u) << "the reader's own line comes first";
  FreeWavSound(sound);
}

INSTANTIATE_TEST_SUITE_P(Files, EffectVerdicts, ::testing::ValuesIn(VerdictCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(EffectVerdictTest, KeepsWhatItReadOfARefusedFile) {
  WavBuilder list = Mono16();
  list.middleTag = "LIST";
  list.middleSizeField = 26;
  list.middleContent = std::vector<uint8_t>(26, 0);
  AddWav("list.wav", list);
  WavVerdict verdict = CheckEffectFile(&files, Path("list.wav").c_str());
  EXPECT_EQ(verdict.refusal, WavRefusal::kNoDataChunk);
  // The tag is copied by length, so the test does not depend on a terminator after its four
  // characters.
  EXPECT_EQ(std::string(verdict.facts.chunkAfterFormat, 4), "LIST");
  EXPECT_EQ(verdict.facts.format.nSamplesPerSec, 22050u);

  WavBuilder later = Mono16();
  later.formatTagName = "JUNK";
  AddWav("later.wav", later);
  verdict = CheckEffectFile(&files, Path("later.wav").c_str());
  EXPECT_EQ(verdict.refusal, WavRefusal::kFormatChunkNotFirst);
  EXPECT_EQ(std::string(verdict.facts.firstChunk, 4), "JUNK");

  AddWav("short.wav", Mono16().WithFormatSize(40));
  verdict = CheckEffectFile(&files, Path("short.wav").c_str());
  EXPECT_EQ(verdict.refusal, WavRefusal::kFormatChunkTooLong);
  EXPECT_EQ(verdict.facts.formatChunkBytes, 40u);
  // The 20 bytes are the RIFF header and the format chunk header, 12 + 8: a declared format of 40
  // bytes is refused before its content is read.
  EXPECT_EQ(verdict.facts.headerBytes, 20u);
  EXPECT_EQ(CheckEffectFile(&files, Path("missing.wav").c_str()).refusal, WavRefusal::kCannotOpen);
}

}  // namespace

}  // namespace ksound
