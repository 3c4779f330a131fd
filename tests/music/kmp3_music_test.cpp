// The MP3 player through ISound and on its own: what the mix holds against
// the decoder's own PCM, the stream's sizes, its failures and their messages,
// and the life of its streams when music is started and stopped quickly.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "mp3/frame_header.h"
#include "music/kmp3_music.h"
#include "music_fixture.h"
#include "mp3_files.h"
#include "mp3_stream_model.h"

namespace ksound {

namespace {

using ksound_test::CountLiveObjects;
using ksound_test::LiveObjects;

constexpr uint32_t kOutputRate = 22050;

// A player whose stream can be looked at.
class InspectedMp3Music : public KMp3Music {
 public:
  DWORD BufferSize() const { return bufferSize; }
  const WAVEFORMATEX& Format() const { return format; }
  HANDLE Worker() const { return workerThread; }
};

// Frames of virtual time in one half-buffer period of a stream of halfBytes
// in the given format.
uint64_t PeriodFrames(uint32_t halfBytes, int channels, uint32_t rate) {
  return uint64_t{halfBytes} / (2 * static_cast<uint32_t>(channels)) * kOutputRate / rate;
}

// Mono samples heard on both channels, as interleaved stereo.
std::vector<int16_t> OnBothChannels(const std::vector<int16_t>& mono) {
  std::vector<int16_t> stereo(2 * mono.size());
  for (size_t i = 0; i < mono.size(); ++i) stereo[2 * i] = stereo[2 * i + 1] = mono[i];
  return stereo;
}

bool AllSilent(const std::vector<int16_t>& samples) {
  return std::all_of(samples.begin(), samples.end(), [](int16_t s) { return s == 0; });
}

// Samples of the decoder's PCM in the file's first pass.
size_t DecodedSamples(const DecodedMp3& decoded) {
  size_t samples = 0;
  for (const std::vector<int16_t>& frame : decoded.passes[0]) samples += frame.size();
  return samples;
}

// Half of the stream buffer for a file: whole 4608-byte blocks holding at
// least a second of its PCM.
uint32_t HalfBytesFor(const DecodedMp3& decoded) {
  const uint32_t perSecond = static_cast<uint32_t>(decoded.sampleRate * decoded.channels * 2);
  return (perSecond + 4607) / 4608 * 4608;
}

class Mp3MusicTest : public MusicTest {
 protected:
  void Play(const std::string& name, int loop) { sound->PlayMusic(Path(name).c_str(), loop); }
  std::string PlayPrinting(const std::string& name, int loop) {
    return Printed([&] { Play(name, loop); });
  }
};

// 22050 Hz mono is the output's rate: the mix carries the decoder's samples
// unchanged on both channels.
TEST_F(Mp3MusicTest, PlayedOnceTheMixHoldsTheDecodersPcmAfterTheClearedHalf) {
  const std::vector<uint8_t> file = LameMp3(22050, 1, 5.5, 48);
  files.AddFile("once.mp3", file);
  const DecodedMp3 decoded = DecodeDirectly(file);
  const uint32_t half = HalfBytesFor(decoded);
  ASSERT_EQ(half, 46080u);
  const int periods = 10;
  const ExpectedStream expected = ExpectedFromDecoder(decoded, half, false, periods);
  ASSERT_GE(expected.stopPeriod, 4) << "the file covers several halves";
  ASSERT_LT(expected.stopPeriod, periods - 1) << "and ends inside the listening";
  ASSERT_EQ(expected.decodedSamplesHeard, DecodedSamples(decoded)) << "all of it is heard";

  ksound_test::StartCapture();
  EXPECT_EQ(PlayPrinting("once.mp3", 0), "");
  const std::vector<int16_t> heard = Listen(PeriodFrames(half, 1, 22050) * periods, 1024);
  const std::vector<int16_t> wanted = OnBothChannels(expected.samples);
  ASSERT_EQ(heard.size(), wanted.size());
  const int64_t at = FirstDifference(heard, wanted);
  EXPECT_EQ(at, -1) << "first difference at output frame " << at / 2 << " (half "
                    << at / 2 / (half / 2) << ")";
  // Stopped, but the stream stays open until the next PlayMusic.
  EXPECT_EQ(CountLiveObjects(), WithOneStream(baseline));
}

TEST_F(Mp3MusicTest, LoopedTheFileComesAgainAfterTheSilenceThatEndsItsLastHalf) {
  // A little over two halves: every repetition ends inside a half, and the
  // decoder runs on from the state the last frame left.
  const std::vector<uint8_t> file = LameMp3(22050, 1, 2.3, 40);
  files.AddFile("loop.mp3", file);
  const DecodedMp3 decoded = DecodeDirectly(file, 4);
  const uint32_t half = HalfBytesFor(decoded);
  const int periods = 11;
  const ExpectedStream expected = ExpectedFromDecoder(decoded, half, true, periods);
  ASSERT_GE(expected.refillsThatEnded, 3);

  ksound_test::StartCapture();
  Play("loop.mp3", 1);
  const std::vector<int16_t> heard = Listen(PeriodFrames(half, 1, 22050) * periods, 1024);
  const std::vector<int16_t> wanted = OnBothChannels(expected.samples);
  ASSERT_EQ(heard.size(), wanted.size());
  const int64_t at = FirstDifference(heard, wanted);
  EXPECT_EQ(at, -1) << "first difference at output frame " << at / 2 << " (half "
                    << at / 2 / (half / 2) << ")";
}

struct ResampledCase {
  const char* name;
  uint32_t rate;
  int channels;
  int kbps;
  double seconds;
  bool loop;
};

class Mp3ResampledTest : public Mp3MusicTest,
                         public ::testing::WithParamInterface<ResampledCase> {};

// Other rates are resampled by the mixer: compared with the decoder's PCM
// resampled here, window by window. A frame lost or repeated at a half
// boundary shifts the noisy chirp and the windows after it stop matching.
TEST_P(Mp3ResampledTest, TheMixFollowsTheDecoderWindowByWindow) {
  const ResampledCase& c = GetParam();
  const std::vector<uint8_t> file = LameMp3(c.rate, c.channels, c.seconds, c.kbps);
  const std::string name = std::string(c.name) + ".mp3";
  files.AddFile(name, file);
  const DecodedMp3 decoded = DecodeDirectly(file, 3);
  ASSERT_EQ(decoded.sampleRate, static_cast<int>(c.rate));
  const uint32_t half = HalfBytesFor(decoded);
  const int periods = 7;
  const ExpectedStream expected = ExpectedFromDecoder(decoded, half, c.loop, periods);
  // Where the source rate does not divide the half into whole output frames,
  // a period boundary falls inside a mix: the stop of a once-played stream
  // then lands within one mix of it, on DirectSound as here.
  const double period = static_cast<double>(half) / (2 * c.channels) * kOutputRate / c.rate;
  const uint64_t frames = static_cast<uint64_t>(std::llround(period * periods));
  const double stopAt = c.loop ? 1e300 : period * expected.heardPeriods;
  const double stopLatency = 256;

  ksound_test::StartCapture();
  Play(name, c.loop ? 1 : 0);
  const std::vector<int16_t> heard = Listen(frames, 1024);
  const std::vector<int16_t> wanted =
      ResampleToStereo(expected.samples, c.channels, c.rate, kOutputRate, frames);
  ASSERT_EQ(heard.size(), wanted.size());

  const size_t window = 1024;
  const size_t firstHeard = static_cast<size_t>(period);
  EXPECT_TRUE(AllSilent(std::vector<int16_t>(heard.begin(), heard.begin() + 2 * firstHeard)))
      << "the first half is the cleared one";
  const auto nearTheStop = [&](size_t w) {
    return w + window > stopAt && w < stopAt + stopLatency;
  };
  int compared = 0;
  const std::vector<int16_t> heardBand = PassBandOf(heard, c.rate, kOutputRate);
  const std::vector<int16_t> wantedBand = PassBandOf(wanted, c.rate, kOutputRate);
  for (size_t w = firstHeard; w + window <= frames; w += window) {
    if (nearTheStop(w)) continue;
    const double expectedRms = Rms(wantedBand, w, window);
    if (expectedRms < 200) continue;  // edges of the signal, padding
    ++compared;
    ASSERT_GT(Correlation(heardBand, wantedBand, w, window), 0.97)
        << "window at output frame " << w;
    EXPECT_NEAR(Rms(heardBand, w, window) / expectedRms, 1.0, 0.05)
        << "window at output frame " << w;
  }
  EXPECT_GT(compared, 20);
  // Silence where the model has it: after a once-played end, or between
  // repetitions (but for the interpolation into the next half at its edge).
  for (size_t w = firstHeard; w + window <= frames; w += window) {
    if (nearTheStop(w)) continue;
    if (AllSilent(
            std::vector<int16_t>(wanted.begin() + 2 * w, wanted.begin() + 2 * (w + window)))) {
      EXPECT_LT(Rms(heard, w, window), 10.0) << "window at output frame " << w;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rates, Mp3ResampledTest,
    ::testing::Values(ResampledCase{"Stereo44100Once", 44100, 2, 128, 4.5, false},
                      ResampledCase{"Stereo44100Looped", 44100, 2, 128, 1.4, true},
                      ResampledCase{"Mono11025Looped", 11025, 1, 24, 1.6, true},
                      ResampledCase{"Stereo32000Once", 32000, 2, 96, 3.5, false}),
    [](const ::testing::TestParamInfo<ResampledCase>& info) {
      return std::string(info.param.name);
    });

struct SizeCase {
  uint32_t rate;
  int channels;
  int kbps;
  DWORD bufferBytes;
  int framesPerHalf;
};

class Mp3BufferSizeTest : public Mp3MusicTest, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(Mp3BufferSizeTest, FormatAndBufferFollowTheFirstHeader) {
  const SizeCase& c = GetParam();
  files.AddFile("size.mp3", LameMp3(c.rate, c.channels, 0.5, c.kbps));
  InspectedMp3Music music;
  ASSERT_EQ(music.Open(Path("size.mp3").c_str()), 1);
  const WAVEFORMATEX& format = music.Format();
  EXPECT_EQ(format.wFormatTag, WAVE_FORMAT_PCM);
  EXPECT_EQ(format.nChannels, c.channels);
  EXPECT_EQ(format.nSamplesPerSec, c.rate);
  EXPECT_EQ(format.wBitsPerSample, 16);
  EXPECT_EQ(format.nBlockAlign, 2 * c.channels);
  EXPECT_EQ(format.nAvgBytesPerSec, c.rate * 2 * static_cast<uint32_t>(c.channels));
  EXPECT_EQ(format.cbSize, 0);
  EXPECT_EQ(music.BufferSize(), c.bufferBytes);
  const int samplesPerFrame = c.rate >= 32000 ? 1152 : 576;
  EXPECT_EQ(music.BufferSize() / 2,
            static_cast<DWORD>(c.framesPerHalf * samplesPerFrame * 2 * c.channels))
      << "each half holds whole frames";
  EXPECT_EQ(CountLiveObjects(), WithOneStream(baseline));
  music.Close();
  EXPECT_EQ(CountLiveObjects(), baseline);
}

INSTANTIATE_TEST_SUITE_P(Formats, Mp3BufferSizeTest,
                         ::testing::Values(SizeCase{44100, 2, 128, 359424, 39},
                                           SizeCase{22050, 1, 48, 92160, 40},
                                           SizeCase{48000, 2, 128, 387072, 42},
                                           SizeCase{11025, 1, 24, 46080, 20},
                                           SizeCase{8000, 1, 16, 36864, 16}));

TEST_F(Mp3MusicTest, StopMusicSilencesAtOnceAndTheNextPlayStartsOver) {
  const std::vector<uint8_t> file = LameMp3(22050, 1, 5.5, 48);
  files.AddFile("stop.mp3", file);
  const DecodedMp3 decoded = DecodeDirectly(file);
  const uint32_t half = HalfBytesFor(decoded);
  const uint64_t period = PeriodFrames(half, 1, 22050);

  ksound_test::StartCapture();
  Play("stop.mp3", 1);
  std::vector<int16_t> heard = Listen(2 * period + 5000, 1024);
  EXPECT_FALSE(AllSilent(heard));
  sound->StopMusic();
  EXPECT_TRUE(AllSilent(Listen(3 * period, 1024)));
  EXPECT_EQ(CountLiveObjects(), WithOneStream(baseline)) << "the stream stays open";

  // A new PlayMusic opens the file again: the cleared half, then its start.
  Play("stop.mp3", 1);
  heard = Listen(3 * period, 1024);
  const ExpectedStream expected = ExpectedFromDecoder(decoded, half, true, 3);
  EXPECT_EQ(FirstDifference(heard, OnBothChannels(expected.samples)), -1);
  EXPECT_EQ(CountLiveObjects(), WithOneStream(baseline));
}

TEST_F(Mp3MusicTest, SetMusicVolumeLevelsTheMusicInDecibels) {
  const std::vector<uint8_t> file = LameMp3(22050, 1, 5.5, 48);
  files.AddFile("level.mp3", file);
  const DecodedMp3 decoded = DecodeDirectly(file);
  const uint32_t half = HalfBytesFor(decoded);
  const uint64_t period = PeriodFrames(half, 1, 22050);
  const std::vector<int16_t> full =
      OnBothChannels(ExpectedFromDecoder(decoded, half, true, 3).samples);
  const double fullRms = Rms(full, period, 2 * period);
  ASSERT_GT(fullRms, 1000);

  struct Level {
    int32_t volume;
    double gain;  // amplitude: 10^((volume - 10000) / 2000), limited
  };
  for (const Level level : {Level{10000, 1.0}, Level{12000, 1.0}, Level{9400, 0.501187},
                            Level{8000, 0.1}, Level{6000, 0.01}}) {
    sound->SetMusicVolume(level.volume);
    ksound_test::StartCapture();
    Play("level.mp3", 1);
    const std::vector<int16_t> heard = Listen(3 * period, 1024);
    EXPECT_NEAR(Rms(heard, period, 2 * period) / fullRms, level.gain, level.gain * 0.02)
        << "volume " << level.volume;
    EXPECT_GT(Correlation(heard, full, period, 2 * period), 0.999) << "volume " << level.volume;
  }
  // 0 and below are -100 dB: nothing audible is left.
  for (const int32_t volume : {0, -5}) {
    sound->SetMusicVolume(volume);
    ksound_test::StartCapture();
    Play("level.mp3", 1);
    const std::vector<int16_t> heard = Listen(3 * period, 1024);
    EXPECT_LE(*std::max_element(heard.begin(), heard.end()), 1) << "volume " << volume;
    EXPECT_GE(*std::min_element(heard.begin(), heard.end()), -1) << "volume " << volume;
  }
  // A change while the music plays takes effect at once.
  sound->SetMusicVolume(10000);
  ksound_test::StartCapture();
  Play("level.mp3", 1);
  Listen(period, 1024);
  const double before = Rms(Listen(period / 2, 1024), 0, period / 2);
  sound->SetMusicVolume(8000);
  const double after = Rms(Listen(period / 2, 1024), 0, period / 2);
  EXPECT_NEAR(after / before, 0.1, 0.03);
}

// Files the player refuses, or plays as far as it can.
std::vector<uint8_t> Id3v2Tagged() {
  return LameMp3(22050, 1, 0.5, 48, "--id3v2-only --tt Tagged");
}
std::vector<uint8_t> LayerTwo() {
  return EncodedFixture("layer2_44100_2.mp2", 44100, 2, 0.5,
                        "ffmpeg -v quiet -y -i {in} -c:a mp2 -b:a 192k -f mp2 {out}");
}

TEST_F(Mp3MusicTest, RefusedFilesPrintThePlayersMessageThenTheShells) {
  const std::vector<uint8_t> tagged = Id3v2Tagged();
  ASSERT_EQ(std::string(tagged.begin(), tagged.begin() + 3), "ID3");
  files.AddFile("music/tagged.mp3", tagged);
  const std::vector<uint8_t> layer2 = LayerTwo();
  FrameHeader header;
  ASSERT_GT(header.ParseHeader(layer2.data()), 0) << "a Layer II header parses";
  ASSERT_EQ(header.layerCode, 2);
  files.AddFile("music/layer2.mp2", layer2);
  files.AddFile("music/empty.mp3", {});
  files.AddFile("music/junk.mp3", std::vector<uint8_t>(5000, 0x55));

  EXPECT_EQ(PlayPrinting("music/tagged.mp3", 0),
            "[Sound]\tMp3Music decode head fail music/tagged.mp3\n"
            "[Sound]\tCan't open mp3 file music/tagged.mp3\n");
  EXPECT_EQ(files.OpenFiles(), 1) << "kept open until the next PlayMusic";
  EXPECT_EQ(PlayPrinting("music/layer2.mp2", 1),
            "[Sound]\tMp3Music decode init fail music/layer2.mp2\n"
            "[Sound]\tCan't open mp3 file music/layer2.mp2\n");
  EXPECT_EQ(PlayPrinting("music/empty.mp3", 0),
            "[Sound]\tMp3Music decode head fail music/empty.mp3\n"
            "[Sound]\tCan't open mp3 file music/empty.mp3\n");
  EXPECT_EQ(PlayPrinting("music/junk.mp3", 0),
            "[Sound]\tMp3Music decode head fail music/junk.mp3\n"
            "[Sound]\tCan't open mp3 file music/junk.mp3\n");
  EXPECT_EQ(PlayPrinting("music/missing.mp3", 0),
            "[Sound]\tCan't open mp3 file music/missing.mp3\n");
  EXPECT_EQ(Printed([&] { sound->PlayMusic(Path("").c_str(), 0); }), "");
  EXPECT_EQ(Printed([&] { sound->PlayMusic(nullptr, 0); }), "");
  // No stream for any of them, and the missing file's PlayMusic closed the
  // junk file that the one before it had left open.
  EXPECT_EQ(CountLiveObjects(), baseline);
  EXPECT_EQ(files.OpenFiles(), 0);
}

TEST_F(Mp3MusicTest, PathsThatDoNotFitThePathFieldAreRefused) {
  const std::vector<uint8_t> file = LameMp3(22050, 1, 0.5, 48);
  const std::string longest(KMp3Music::kPathUnits - 1, 'a');  // with its terminator, 260
  const std::string tooLong(KMp3Music::kPathUnits, 'a');
  files.AddFile(longest, file);
  files.AddFile(tooLong, file);

  EXPECT_EQ(PlayPrinting(longest, 0), "");
  EXPECT_EQ(CountLiveObjects(), WithOneStream(baseline));

  const int opened = files.openCalls;
  EXPECT_EQ(PlayPrinting(tooLong, 0), "[Sound]\tCan't open mp3 file " + tooLong + "\n");
  EXPECT_EQ(files.openCalls, opened) << "refused before the file system sees it";
  EXPECT_EQ(CountLiveObjects(), baseline) << "the old stream was closed";
  const std::string longer(5000, 'b');
  EXPECT_EQ(PlayPrinting(longer, 1), "[Sound]\tCan't open mp3 file " + longer + "\n");
  EXPECT_EQ(files.OpenFiles(), 0);
}

TEST_F(Mp3MusicTest, AFileShorterThanOneFrameOpensAndEndsAfterTheClearedHalf) {
  std::vector<uint8_t> file = LameMp3(22050, 1, 0.5, 48);
  const std::vector<size_t> frames = FrameOffsets(file);
  ASSERT_GE(frames.size(), 2u);
  file.resize(frames[1] / 2);
  files.AddFile("short.mp3", file);

  for (const int loop : {0, 1}) {
    InspectedMp3Music music;
    std::string printed = Printed([&] { EXPECT_EQ(music.Open(Path("short.mp3").c_str()), 1); });
    EXPECT_EQ(printed, "");
    ksound_test::StartCapture();
    music.Play(loop);
    const uint64_t period = PeriodFrames(music.BufferSize() / 2, 1, 22050);
    std::vector<int16_t> heard;
    printed = Printed([&] {
      heard = Listen(period - 1, 1024);
      // The first fill found nothing to decode; the cleared half still plays
      // to its end.
      EXPECT_EQ(music.IsPlaying(), 1) << "loop " << loop;
      const std::vector<int16_t> rest = Listen(3 * period + 1, 1024);
      heard.insert(heard.end(), rest.begin(), rest.end());
    });
    EXPECT_EQ(printed, "") << "loop " << loop;
    EXPECT_TRUE(AllSilent(heard)) << "loop " << loop;
    EXPECT_EQ(music.IsPlaying(), loop) << "played once it ends; looped it plays silence";
    music.Close();
    EXPECT_EQ(CountLiveObjects(), baseline);
  }
  // Through ISound too: it opens, so nothing is printed, and nothing is heard.
  ksound_test::StartCapture();
  EXPECT_EQ(PlayPrinting("short.mp3", 1), "");
  EXPECT_TRUE(AllSilent(Listen(3 * 23040, 1024)));
  EXPECT_EQ(CountLiveObjects(), WithOneStream(baseline));
}

struct EndCase {
  const char* name;
  size_t frames;  // MPEG frames kept of the file; a half holds 40 of them
};

class Mp3PlayedOnceEndTest : public Mp3MusicTest, public ::testing::WithParamInterface<EndCase> {};

// Wherever the last frame falls, every sample of the file is heard, then the
// buffer stops as the half holding the last of it ends: the player then
// reports the end, and not a step before.
TEST_P(Mp3PlayedOnceEndTest, EveryFrameIsHeardThenTheBufferStops) {
  const EndCase& c = GetParam();
  std::vector<uint8_t> file = LameMp3(22050, 1, 5.5, 48);
  const std::vector<size_t> offsets = FrameOffsets(file);
  ASSERT_GT(offsets.size(), c.frames);
  file.resize(offsets[c.frames]);
  files.AddFile("end.mp3", file);
  const DecodedMp3 decoded = DecodeDirectly(file);
  ASSERT_EQ(decoded.passes[0].size(), c.frames);

  InspectedMp3Music music;
  ASSERT_EQ(music.Open(Path("end.mp3").c_str()), 1);
  const uint32_t half = music.BufferSize() / 2;
  ASSERT_EQ(half, 40u * 1152u);
  const uint64_t period = PeriodFrames(half, 1, 22050);
  const int periods = 6;
  const ExpectedStream expected = ExpectedFromDecoder(decoded, half, false, periods);
  ASSERT_LT(expected.stopPeriod, periods);
  ASSERT_EQ(expected.decodedSamplesHeard, DecodedSamples(decoded));

  constexpr unsigned kStep = 512;
  ASSERT_EQ(period % kStep, 0u);
  ksound_test::StartCapture();
  music.Play(0);
  std::vector<int16_t> heard;
  int64_t stoppedAt = -1;
  for (uint64_t at = 0; at < period * periods; at += kStep) {
    const std::vector<int16_t> part = Listen(kStep, kStep);
    heard.insert(heard.end(), part.begin(), part.end());
    if (stoppedAt < 0 && music.IsPlaying() == 0) stoppedAt = static_cast<int64_t>(at + kStep);
  }
  const int64_t difference = FirstDifference(heard, OnBothChannels(expected.samples));
  EXPECT_EQ(difference, -1) << "first difference at output frame " << difference / 2 << " (half "
                            << difference / 2 / static_cast<int64_t>(period) << ")";
  EXPECT_EQ(stoppedAt, static_cast<int64_t>(period) * expected.stopPeriod);
  EXPECT_EQ(music.IsPlaying(), 0);
}

INSTANTIATE_TEST_SUITE_P(Lengths, Mp3PlayedOnceEndTest,
                         ::testing::Values(EndCase{"InsideAHalf", 97},
                                           EndCase{"AtAHalfBoundary", 80},
                                           EndCase{"ShorterThanAHalf", 25}),
                         [](const ::testing::TestParamInfo<EndCase>& info) {
                           return std::string(info.param.name);
                         });

struct DamageCase {
  const char* name;
  bool trailingOnly;  // junk after the last frame, rather than in place of a frame
  size_t junkBytes;
  const char* printed;  // at each pass that meets it
};

class Mp3DamagedTest : public Mp3MusicTest, public ::testing::WithParamInterface<DamageCase> {};

TEST_P(Mp3DamagedTest, TheStreamEndsWhereTheFramesStop) {
  const DamageCase& c = GetParam();
  const std::vector<uint8_t> good = LameMp3(22050, 1, 3.5, 48);
  const std::vector<size_t> frames = FrameOffsets(good);
  ASSERT_GT(frames.size(), 60u);
  std::vector<uint8_t> file = good;
  size_t framesKept = frames.size();
  if (c.trailingOnly) {
    file.insert(file.end(), c.junkBytes, 0x00);
  } else {
    // The sync of a frame about a second in is lost.
    framesKept = 45;
    file[frames[framesKept]] = 0x00;
    file[frames[framesKept] + 1] = 0x00;
  }
  files.AddFile("damaged.mp3", file);
  // The decoder meets the damage at each pass; the next pass goes on from
  // the state the last good frame left.
  const DecodedMp3 decoded = DecodeDirectly(file, 2);
  ASSERT_EQ(decoded.passes[0].size(), framesKept);
  EXPECT_EQ(decoded.refused, std::string(c.printed) != "");

  for (const int loop : {0, 1}) {
    InspectedMp3Music music;
    ASSERT_EQ(music.Open(Path("damaged.mp3").c_str()), 1);
    const uint32_t half = music.BufferSize() / 2;
    const int periods = 6;
    const ExpectedStream expected = ExpectedFromDecoder(decoded, half, loop != 0, periods);
    ksound_test::StartCapture();
    music.Play(loop);
    std::vector<int16_t> heard;
    const std::string printed =
        Printed([&] { heard = Listen(PeriodFrames(half, 1, 22050) * periods, 1024); });
    std::string wantedPrinted;
    for (int i = 0; i < expected.refillsThatEnded; ++i) wantedPrinted += c.printed;
    EXPECT_EQ(printed, wantedPrinted) << "loop " << loop;
    const int64_t at = FirstDifference(heard, OnBothChannels(expected.samples));
    EXPECT_EQ(at, -1) << "loop " << loop << ": first difference at output frame " << at / 2;
    EXPECT_EQ(music.IsPlaying(), loop);
    music.Close();
  }
  EXPECT_EQ(CountLiveObjects(), baseline);
}

INSTANTIATE_TEST_SUITE_P(
    Files, Mp3DamagedTest,
    ::testing::Values(DamageCase{"BadFrameInTheMiddle", false, 0, "Mp3Music bad sync in mp3 file"},
                      // Shorter than a frame, like a 128-byte tag: the end, quietly.
                      DamageCase{"ShortTrailingData", true, 128, ""},
                      DamageCase{"LongTrailingData", true, 3000, "Mp3Music bad sync in mp3 file"}),
    [](const ::testing::TestParamInfo<DamageCase>& info) { return std::string(info.param.name); });

// Notes what is alive each time the library opens a file.
class RecordingFileSystem : public MemoryFileSystem {
 public:
  HostFile* KSOUND_STDCALL OpenHostFile(const KSoundPathChar* path) override {
    aliveAtOpen.push_back(CountLiveObjects());
    return MemoryFileSystem::OpenHostFile(path);
  }
  std::vector<LiveObjects> aliveAtOpen;
};

TEST_F(Mp3MusicTest, PlayMusicWhilePlayingEndsTheOldStreamBeforeOpeningTheNewFile) {
  ReleaseSound();
  RecordingFileSystem recording;
  sound = CreateSound();
  ASSERT_NE(sound, nullptr);
  ASSERT_EQ(sound->Init(window, &recording), 1);
  const LiveObjects idle = CountLiveObjects();
  const std::vector<uint8_t> first = LameMp3(22050, 1, 5.5, 48);
  const std::vector<uint8_t> second = LameMp3(44100, 2, 1.4, 128);
  recording.AddFile("first.mp3", first);
  recording.AddFile("second.mp3", second);
  const DecodedMp3 decoded = DecodeDirectly(first);
  const uint64_t period = PeriodFrames(HalfBytesFor(decoded), 1, 22050);

  Play("first.mp3", 1);
  Listen(period + 3000, 1024);  // the worker has refilled; the buffer plays
  ASSERT_EQ(CountLiveObjects(), WithOneStream(idle));
  Play("first.mp3", 1);
  Play("second.mp3", 0);
  ASSERT_EQ(recording.aliveAtOpen.size(), 3u);
  EXPECT_EQ(recording.aliveAtOpen[0], idle);
  EXPECT_EQ(recording.aliveAtOpen[1], idle) << "the old worker, buffer and events were gone";
  EXPECT_EQ(recording.aliveAtOpen[2], idle);
  EXPECT_EQ(CountLiveObjects(), WithOneStream(idle));
  EXPECT_EQ(recording.OpenFiles(), 1);

  // The new stream starts with its own cleared half.
  ksound_test::StartCapture();
  const std::vector<int16_t> heard =
      Listen(PeriodFrames(HalfBytesFor(DecodeDirectly(second)), 2, 44100), 1024);
  EXPECT_TRUE(AllSilent(heard));
  ReleaseSound();
  EXPECT_EQ(recording.OpenFiles(), 0);
}

TEST_F(Mp3MusicTest, BackToBackPlayAndStopWithTheWorkerRunningLeaveNothingAlive) {
  // 8000 Hz: small halves, so that refills come often while the owner starts
  // and stops the music. Time runs on its own thread.
  files.AddFile("a.mp3", LameMp3(8000, 1, 1.2, 16));
  files.AddFile("b.mp3", LameMp3(11025, 1, 1.6, 24));
  std::atomic<bool> running{true};
  std::thread clock([&] {
    while (running.load()) KSoundPortableAdvance(331);
  });
  for (int i = 0; i < 500; ++i) {
    sound->PlayMusic(Path(i % 3 == 0 ? "b.mp3" : "a.mp3").c_str(), i % 2);
    if (i % 4 == 0) std::this_thread::yield();
    if (i % 5 != 0) sound->StopMusic();
    if (i % 7 == 0) sound->SetMusicVolume(i * 20);
  }
  running.store(false);
  clock.join();
  EXPECT_EQ(CountLiveObjects(), WithOneStream(baseline));
  EXPECT_EQ(files.OpenFiles(), 1);
  ReleaseSound();
  EXPECT_EQ(CountLiveObjects().threads, 0);
  EXPECT_EQ(CountLiveObjects().events, 0);
  EXPECT_EQ(CountLiveObjects().buffers, 0);
  EXPECT_EQ(files.OpenFiles(), 0);
}

TEST_F(Mp3MusicTest, AWorkerThatCannotBeSeenToEndKeepsItsFileAndInputUntilALaterClose) {
  files.AddFile("a.mp3", LameMp3(22050, 1, 3.0, 48));
  files.AddFile("b.mp3", LameMp3(22050, 1, 1.0, 48));
  Play("a.mp3", 1);
  Listen(30000, 1024);
  ksound_test::FailNextCalls("WaitForSingleObject", 1000000);
  // The new file is not opened over a stream whose worker may still decode
  // from the old one.
  const std::string printed = PlayPrinting("b.mp3", 1);
  EXPECT_NE(printed.find("[Sound]\tMusic : wait for the worker thread failed"), std::string::npos)
      << printed;
  EXPECT_NE(printed.find("[Sound]\tCan't open mp3 file b.mp3\n"), std::string::npos) << printed;
  EXPECT_EQ(files.OpenFiles(), 1) << "the old file is kept";
  EXPECT_EQ(CountLiveObjects(), WithOneStream(baseline));
  ksound_test::ClearFaults();
  // The last Release tries again, and this time everything goes.
  ReleaseSound();
  EXPECT_EQ(files.OpenFiles(), 0);
  EXPECT_EQ(CountLiveObjects(), (LiveObjects{0, 0, 0, 0, 0}));
}

}  // namespace

}  // namespace ksound
