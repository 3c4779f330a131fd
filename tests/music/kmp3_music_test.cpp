// The MP3 player through ISound and on its own: what the mix holds against
// its stream's own PCM and mpg123's, where a track starts, loops and ends,
// the stream's sizes, its failures and their messages, and the life of its
// streams when music is started and stopped quickly.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "control/music_controller.h"
#include "mp3/frame_header.h"
#include "music/kmp3_music.h"
#include "shell/sound_shell.h"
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

// Mono samples heard on both channels, as interleaved stereo.
std::vector<int16_t> OnBothChannels(const std::vector<int16_t>& mono) {
  std::vector<int16_t> stereo(2 * mono.size());
  for (size_t i = 0; i < mono.size(); ++i) stereo[2 * i] = stereo[2 * i + 1] = mono[i];
  return stereo;
}

bool AllSilent(const std::vector<int16_t>& samples) {
  return std::all_of(samples.begin(), samples.end(), [](int16_t s) { return s == 0; });
}

// Half of the stream buffer for a file: whole 4608-byte blocks holding at
// least a second of its PCM.
uint32_t HalfBytesFor(uint32_t rate, int channels) {
  const uint32_t perSecond = rate * static_cast<uint32_t>(channels) * 2;
  return (perSecond + 4607) / 4608 * 4608;
}

// The first frame of interleaved samples that is not silent, or -1.
int64_t FirstSoundFrame(const std::vector<int16_t>& samples, int channels) {
  for (size_t i = 0; i < samples.size(); ++i)
    if (samples[i] != 0) return static_cast<int64_t>(i) / channels;
  return -1;
}

// How long after a track's last sample the buffer stops: it plays out
// kPlayOutMilliseconds, and the worker looks at the cursor in whole
// milliseconds (3 ms at the output's 22050 Hz).
constexpr int64_t kPlayOutFrames = 22050 * KMusic::kPlayOutMilliseconds / 1000;
constexpr int64_t kStopLatencyFrames = 67;

class Mp3MusicTest : public MusicTest {
 protected:
  void Play(const std::string& name, int loop) { sound->PlayMusic(Path(name).c_str(), loop); }
  std::string PlayPrinting(const std::string& name, int loop) {
    return Printed([&] { Play(name, loop); });
  }
  // Whether the sound system's music plays, as its player reports it.
  bool MusicPlays() { return static_cast<KSoundShell*>(sound)->MusicPlayer().IsPlaying() != 0; }
};

// 22050 Hz is the output's rate: the mix carries the stream's samples
// unchanged (mono on both channels). The track is heard from its first
// sample, the moment Play starts it, and the buffer stops where it ends.
TEST_F(Mp3MusicTest, PlayedOnceTheTrackIsHeardFromItsFirstSampleToItsLast) {
  const std::vector<uint8_t> file = LameMp3(22050, 1, 5.5, 48);
  files.AddFile("once.mp3", file);
  const std::vector<std::vector<int16_t>> passes = PlayerPcm(file);
  ASSERT_EQ(passes.size(), 1u);
  const size_t frames = 8 * 22050 / 256 * 256;
  const ExpectedStream expected = ExpectedFromStream(passes, 1, false, frames);
  ASSERT_LT(expected.endFrame, static_cast<int64_t>(frames) - 22050)
      << "it ends inside the listening";

  ksound_test::StartCapture();
  EXPECT_EQ(PlayPrinting("once.mp3", 0), "");
  std::vector<int16_t> heard;
  int64_t stoppedAt = -1;
  for (size_t at = 0; at < frames; at += 256) {
    const std::vector<int16_t> part = Listen(256, 256);
    heard.insert(heard.end(), part.begin(), part.end());
    if (stoppedAt < 0 && !MusicPlays()) stoppedAt = static_cast<int64_t>(at + 256);
  }
  const std::vector<int16_t> wanted = OnBothChannels(expected.samples);
  ASSERT_EQ(heard.size(), wanted.size());
  const int64_t at = FirstDifference(heard, wanted);
  EXPECT_EQ(at, -1) << "first difference at output frame " << at / 2;
  // Within one mix of Play, and of what the file holds before its first
  // sound: the first sound of the track is the first heard.
  EXPECT_EQ(FirstSoundFrame(heard, 2), FirstSoundFrame(passes[0], 1));
  EXPECT_LE(FirstSoundFrame(heard, 2), 220);
  EXPECT_GE(stoppedAt, expected.endFrame + kPlayOutFrames);
  EXPECT_LT(stoppedAt, expected.endFrame + kPlayOutFrames + 256 + kStopLatencyFrames);
  // Stopped, but the stream stays open until the next PlayMusic.
  EXPECT_EQ(CountLiveObjects(), WithOneStream(baseline));
}

// The loop of a LAME file is the file's own samples over and over, as
// mpg123's gapless decoding gives them: the tag frame is not heard, and the
// encoder's padding is trimmed at the start, at the end and at every seam.
TEST_F(Mp3MusicTest, LoopedALameTrackIsItsOwnSamplesRepeatedAsMpg123DecodesThem) {
  const std::vector<uint8_t> file = LameMp3(22050, 2, 2.3, 96);
  MemorySource source(file);
  Mp3Stream stream;
  ASSERT_EQ(stream.Open(source), Mp3Refusal::kNone);
  ASSERT_TRUE(stream.Reader().Tag().gapless) << "the case needs LAME's tag";
  const std::vector<int16_t> track = Mpg123Pcm(file);
  ASSERT_EQ(track.size(), static_cast<size_t>(2.3 * 22050) * 2) << "mpg123 plays what was encoded";
  files.AddFile("loop.mp3", file);

  const size_t frames = 4 * track.size() / 2 + 5000;  // four seams
  std::vector<int16_t> repeated;
  while (repeated.size() < 2 * frames) repeated.insert(repeated.end(), track.begin(), track.end());
  repeated.resize(2 * frames);

  ksound_test::StartCapture();
  Play("loop.mp3", 1);
  const std::vector<int16_t> heard = Listen(frames, 1024);
  ASSERT_EQ(heard.size(), repeated.size());
  // Within the two decoders' rounding; a sample lost or added at a seam
  // would shift the noisy chirp and differ by thousands.
  EXPECT_LE(LargestDifference(heard, repeated), 2);
  EXPECT_TRUE(MusicPlays());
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
  const std::vector<std::vector<int16_t>> passes = PlayerPcm(file, 6);
  ASSERT_EQ(passes.size(), 6u);
  const double seconds = 7.0;
  const uint64_t frames = static_cast<uint64_t>(seconds * kOutputRate);
  const ExpectedStream expected =
      ExpectedFromStream(passes, c.channels, c.loop, static_cast<size_t>(seconds * c.rate));
  const double stopAt =
      c.loop ? 1e300 : static_cast<double>(expected.endFrame) * kOutputRate / c.rate;
  const double stopLatency = 256;

  ksound_test::StartCapture();
  Play(name, c.loop ? 1 : 0);
  const std::vector<int16_t> heard = Listen(frames, 1024);
  const std::vector<int16_t> wanted =
      ResampleToStereo(expected.samples, c.channels, c.rate, kOutputRate, frames);
  ASSERT_EQ(heard.size(), wanted.size());

  const size_t window = 1024;
  const size_t firstHeard = 0;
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
  // Silence where the model has it: after a once-played end.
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
  const std::vector<std::vector<int16_t>> passes = PlayerPcm(file, 2);
  const uint64_t period = HalfBytesFor(22050, 1) / 2;

  ksound_test::StartCapture();
  Play("stop.mp3", 1);
  std::vector<int16_t> heard = Listen(2 * period + 5000, 1024);
  EXPECT_FALSE(AllSilent(heard));
  sound->StopMusic();
  EXPECT_TRUE(AllSilent(Listen(3 * period, 1024)));
  EXPECT_EQ(CountLiveObjects(), WithOneStream(baseline)) << "the stream stays open";

  // A new PlayMusic opens the file again: its start, at once.
  Play("stop.mp3", 1);
  heard = Listen(3 * period, 1024);
  const ExpectedStream expected = ExpectedFromStream(passes, 1, true, 3 * period);
  EXPECT_EQ(FirstDifference(heard, OnBothChannels(expected.samples)), -1);
  EXPECT_EQ(CountLiveObjects(), WithOneStream(baseline));
}

TEST_F(Mp3MusicTest, SetMusicVolumeLevelsTheMusicInDecibels) {
  const std::vector<uint8_t> file = LameMp3(22050, 1, 5.5, 48);
  files.AddFile("level.mp3", file);
  const uint64_t period = HalfBytesFor(22050, 1) / 2;
  const std::vector<int16_t> full =
      OnBothChannels(ExpectedFromStream(PlayerPcm(file), 1, true, 3 * period).samples);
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

// The verdict the tools take from the player's rules (CheckMusicFile) is
// the one the player acts on: each refusal is the line it prints, and a file
// it opens prints nothing.
TEST_F(Mp3MusicTest, CheckMusicFileGivesThePlayersVerdict) {
  files.AddFile("good.mp3", LameMp3(22050, 1, 0.5, 48));
  files.AddFile("tagged.mp3", Id3v2Tagged());
  files.AddFile("layer2.mp2", LayerTwo());
  files.AddFile("empty.mp3", {});
  files.AddFile("junk.mp3", std::vector<uint8_t>(5000, 0x55));
  struct Case {
    std::string name;
    Mp3Refusal refusal;
    std::string printed;  // before "[Sound]\tCan't open mp3 file <name>\n"
  };
  const std::string tooLong(KMp3Music::kPathUnits, 'a');
  const Case cases[] = {
      {"good.mp3", Mp3Refusal::kNone, ""},
      {"tagged.mp3", Mp3Refusal::kId3v2Tag, "[Sound]\tMp3Music decode head fail tagged.mp3\n"},
      {"empty.mp3", Mp3Refusal::kEmpty, "[Sound]\tMp3Music decode head fail empty.mp3\n"},
      {"junk.mp3", Mp3Refusal::kNoFrameHeader, "[Sound]\tMp3Music decode head fail junk.mp3\n"},
      {"layer2.mp2", Mp3Refusal::kNotLayerThree, "[Sound]\tMp3Music decode init fail layer2.mp2\n"},
      {"missing.mp3", Mp3Refusal::kCannotOpen, ""},
      {tooLong, Mp3Refusal::kPathTooLong, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name.substr(0, 20));
    EXPECT_EQ(CheckMusicFile(&files, Path(c.name).c_str()), c.refusal);
    const std::string printed = PlayPrinting(c.name, 0);
    EXPECT_EQ(printed, c.refusal == Mp3Refusal::kNone
                           ? std::string()
                           : c.printed + "[Sound]\tCan't open mp3 file " + c.name + "\n");
  }
  EXPECT_EQ(CheckMusicFile(nullptr, Path("good.mp3").c_str()), Mp3Refusal::kCannotOpen);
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

TEST_F(Mp3MusicTest, AFileShorterThanOneFrameOpensAndEndsAtOnce) {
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
    std::vector<int16_t> heard;
    printed = Printed([&] { heard = Listen(3 * 23040, 1024); });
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

// Wherever the last frame falls in the stream buffer, every sample of the
// file is heard, then the buffer stops: the player reports the end where the
// track ends, not a half later.
TEST_P(Mp3PlayedOnceEndTest, EveryFrameIsHeardThenTheBufferStops) {
  const EndCase& c = GetParam();
  std::vector<uint8_t> file = LameMp3(22050, 1, 5.5, 48);
  const std::vector<size_t> offsets = FrameOffsets(file);
  ASSERT_GT(offsets.size(), c.frames);
  file.resize(offsets[c.frames]);
  files.AddFile("end.mp3", file);
  const std::vector<std::vector<int16_t>> passes = PlayerPcm(file);
  ASSERT_EQ(passes[0].size(), c.frames * 576) << "no tag: every frame whole";

  InspectedMp3Music music;
  ASSERT_EQ(music.Open(Path("end.mp3").c_str()), 1);
  const uint32_t half = music.BufferSize() / 2;
  ASSERT_EQ(half, 40u * 1152u);
  const uint64_t listened = 6 * uint64_t{half} / 2;
  const ExpectedStream expected = ExpectedFromStream(passes, 1, false, listened);

  constexpr unsigned kStep = 64;
  ksound_test::StartCapture();
  music.Play(0);
  std::vector<int16_t> heard;
  int64_t stoppedAt = -1;
  for (uint64_t at = 0; at < listened; at += kStep) {
    const std::vector<int16_t> part = Listen(kStep, kStep);
    heard.insert(heard.end(), part.begin(), part.end());
    if (stoppedAt < 0 && music.IsPlaying() == 0) stoppedAt = static_cast<int64_t>(at + kStep);
  }
  const int64_t difference = FirstDifference(heard, OnBothChannels(expected.samples));
  EXPECT_EQ(difference, -1) << "first difference at output frame " << difference / 2;
  EXPECT_GE(stoppedAt, expected.endFrame + kPlayOutFrames);
  EXPECT_LT(stoppedAt, expected.endFrame + kPlayOutFrames + kStep + kStopLatencyFrames);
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
  const std::vector<std::vector<int16_t>> passes = PlayerPcm(file, 8);
  ASSERT_EQ(passes[0].size(), framesKept * 576);
  const uint64_t passFrames = passes[0].size();

  for (const int loop : {0, 1}) {
    InspectedMp3Music music;
    ASSERT_EQ(music.Open(Path("damaged.mp3").c_str()), 1);
    const uint64_t half = music.BufferSize() / 2 / 2;
    const uint64_t listened = 6 * half;
    const ExpectedStream expected = ExpectedFromStream(passes, 1, loop != 0, listened);
    ksound_test::StartCapture();
    std::vector<int16_t> heard;
    // Play inside: its worker may fill and meet the damage before the first
    // Advance.
    const std::string printed = Printed([&] {
      music.Play(loop);
      heard = Listen(listened, 1024);
    });
    // Each pass that has reached its end by the last fill says so: the fills
    // cover the listening and the two halves after it (the buffer's other
    // half, and the one refilled as the listening ends).
    const uint64_t filled = listened + 2 * half;
    const uint64_t ends = loop != 0 ? (filled - 1) / passFrames : 1;
    std::string wantedPrinted;
    for (uint64_t i = 0; i < ends; ++i) wantedPrinted += c.printed;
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

struct JoinedCase {
  const char* name;
  uint32_t rate;  // of the second part
  int channels;
};

class Mp3JoinedTest : public Mp3MusicTest, public ::testing::WithParamInterface<JoinedCase> {};

// A track that goes on in another format ends there, as a damaged frame
// ends it: its first part is heard as it is alone, then nothing, never the
// second part at the first's rate or in stale channels.
TEST_P(Mp3JoinedTest, AnotherFormatEndsTheTrackWhereItBegins) {
  const JoinedCase& c = GetParam();
  const std::vector<uint8_t> first = LameMp3(22050, 2, 1.5, 64);
  std::vector<uint8_t> joined = first;
  const std::vector<uint8_t> second = LameMp3(c.rate, c.channels, 1.5, 64);
  joined.insert(joined.end(), second.begin(), second.end());
  files.AddFile("joined.mp3", joined);
  const std::vector<std::vector<int16_t>> passes = PlayerPcm(first);
  const uint64_t listened = 4 * 22050;
  const ExpectedStream expected = ExpectedFromStream(passes, 2, false, listened);

  ksound_test::StartCapture();
  std::vector<int16_t> heard;
  const std::string printed = Printed([&] {
    Play("joined.mp3", 0);
    heard = Listen(listened, 1024);
  });
  EXPECT_EQ(printed, "Mp3Music bad sync in mp3 file");
  EXPECT_EQ(FirstDifference(heard, expected.samples), -1);
  EXPECT_FALSE(MusicPlays());
}

INSTANTIATE_TEST_SUITE_P(Formats, Mp3JoinedTest,
                         ::testing::Values(JoinedCase{"Rate16000", 16000, 2},
                                           JoinedCase{"Mono", 22050, 1}),
                         [](const ::testing::TestParamInfo<JoinedCase>& info) {
                           return std::string(info.param.name);
                         });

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
  const uint64_t period = HalfBytesFor(22050, 1) / 2;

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

  // The new stream is heard from its start.
  ksound_test::StartCapture();
  const std::vector<int16_t> heard = Listen(2048, 1024);
  EXPECT_GT(Rms(heard, 1024, 1024), 1000);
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
  // The stream could not start; the file is not to blame.
  EXPECT_EQ(printed.find("Can't open mp3 file"), std::string::npos) << printed;
  EXPECT_EQ(files.OpenFiles(), 1) << "the old file is kept";
  EXPECT_EQ(CountLiveObjects(), WithOneStream(baseline));
  ksound_test::ClearFaults();
  // The last Release tries again, and this time everything goes.
  ReleaseSound();
  EXPECT_EQ(files.OpenFiles(), 0);
  EXPECT_EQ(CountLiveObjects(), (LiveObjects{0, 0, 0, 0, 0}));
}

struct ReadFaultCase {
  const char* name;
  FileFault fault;
  size_t bytesPlayed;  // of the file's first bytes; 0 for all of them
  bool endsForGood;    // even looped, the track is not played again
  const char* printed;
};

class Mp3ReadFaultTest : public Mp3MusicTest,
                         public ::testing::WithParamInterface<ReadFaultCase> {};

// The game's file as it is read on, on the stream's worker: a read that
// fails (a count above the one asked for) ends the track where the bytes
// stop, with one line, looped or not, rather than being taken for the end
// of the file and the track started again. Reads that come short before the
// end are read on: the track plays whole. A read that gives nothing before
// the end cannot be told from the end.
TEST_P(Mp3ReadFaultTest, TheTrackPlaysWhatCouldBeRead) {
  const ReadFaultCase& c = GetParam();
  const std::vector<uint8_t> file = LameMp3(22050, 1, 13.0, 48);
  ASSERT_GT(file.size(), 66000u) << "past the player's 60000-byte input window";
  files.AddFile("long.mp3", file);
  files.SetFault("long.mp3", c.fault);
  const std::vector<uint8_t> readable(
      file.begin(), c.bytesPlayed == 0 ? file.end() : file.begin() + c.bytesPlayed);
  const std::vector<std::vector<int16_t>> passes = PlayerPcm(readable, 3);
  for (const int loop : {0, 1}) {
    InspectedMp3Music music;
    ASSERT_EQ(music.Open(Path("long.mp3").c_str()), 1);
    const size_t listened = passes[0].size() + 3 * 22050;
    const ExpectedStream expected =
        ExpectedFromStream(passes, 1, loop != 0 && !c.endsForGood, listened);
    ksound_test::StartCapture();
    std::vector<int16_t> heard;
    const std::string printed = Printed([&] {
      music.Play(loop);
      heard = Listen(listened, 1024);
    });
    EXPECT_EQ(printed, c.printed) << "loop " << loop;
    const int64_t at = FirstDifference(heard, OnBothChannels(expected.samples));
    EXPECT_EQ(at, -1) << "loop " << loop << ": first difference at output frame " << at / 2;
    EXPECT_EQ(music.IsPlaying(), loop != 0 && !c.endsForGood ? 1 : 0) << "loop " << loop;
    music.Close();
  }
  EXPECT_EQ(files.OpenFiles(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Files, Mp3ReadFaultTest,
    ::testing::Values(
        ReadFaultCase{"AReadFails", FileFault{FileFault::kErrorAt, 65000}, 65000, true,
                      "[Sound]\tMp3Music read error in long.mp3, the track ends\n"},
        ReadFaultCase{"AReadCountsMoreThanAsked", FileFault{FileFault::kOverReport, 65000}, 60000,
                      true, "[Sound]\tMp3Music read error in long.mp3, the track ends\n"},
        ReadFaultCase{"ReadsComeShort", FileFault{FileFault::kShortReads, 1000}, 0, false, ""},
        ReadFaultCase{"ReadsStopGivingBytes", FileFault{FileFault::kVanishAt, 65000}, 65000, false,
                      ""}),
    [](const ::testing::TestParamInfo<ReadFaultCase>& info) {
      return std::string(info.param.name);
    });

struct StreamStepCase {
  const char* operation;
  const char* printed;
};

class Mp3StreamStepTest : public Mp3MusicTest,
                          public ::testing::WithParamInterface<StreamStepCase> {};

// A stream that cannot start says which of its steps failed; the file is
// fine, and neither PlayMusic nor the music controller names it.
TEST_P(Mp3StreamStepTest, AStreamThatCannotStartBlamesTheStepNotTheFile) {
  const StreamStepCase& c = GetParam();
  files.AddFile("a.mp3", LameMp3(22050, 1, 1.0, 48));
  ksound_test::FailNextCalls(c.operation, 1);
  EXPECT_EQ(PlayPrinting("a.mp3", 1), c.printed);
  EXPECT_FALSE(MusicPlays());

  void* out = nullptr;
  ASSERT_EQ(sound->QueryInterface(IID_IMusicControl, &out), S_OK);
  IMusicControl* control = static_cast<IMusicControl*>(out);
  ASSERT_EQ(control->AddMusic(1, Path("a.mp3").c_str(), 0, 0), 1);
  const int32_t tracks[] = {1};
  control->AddZone(1, 0, 0, 0, 1, tracks, 1);
  control->SetPosition(1, 0, 0);
  ksound_test::FailNextCalls(c.operation, 1);
  EXPECT_EQ(Printed([&] { sound->FrameUpdate(); }), c.printed);
  control->Release();
}

INSTANTIATE_TEST_SUITE_P(
    Steps, Mp3StreamStepTest,
    ::testing::Values(StreamStepCase{"CreateSoundBuffer",
                                     "[Sound]\tWavMusic : Create sound buffer failed\n"},
                      StreamStepCase{"CreateEventW", "[Sound]\tMusic : Create event failed\n"},
                      StreamStepCase{"SetNotificationPositions",
                                     "[Sound]\tMusic : Set notification positions failed\n"},
                      StreamStepCase{"Lock", "[Sound]\tMusic : Lock failed\n"},
                      StreamStepCase{"_beginthreadex", "[Sound]\tMusic : Create thread failed\n"}),
    [](const ::testing::TestParamInfo<StreamStepCase>& info) {
      std::string name = info.param.operation;
      if (name[0] == '_') name.erase(0, 1);
      return name;
    });

// When another program takes the card, the streams' buffers are lost. The
// next FrameUpdate restores them, one line each: PlayMusic's music plays
// on, and so does the controller's track, which the controller does not
// take for ended.
TEST_F(Mp3MusicTest, LostStreamsAreRestoredAtTheNextFrameAndPlayOn) {
  files.AddFile("a.mp3", LameMp3(22050, 1, 6.0, 48));
  files.AddFile("b.mp3", LameMp3(22050, 1, 6.0, 48));
  Play("a.mp3", 1);
  void* out = nullptr;
  ASSERT_EQ(sound->QueryInterface(IID_IMusicControl, &out), S_OK);
  IMusicControl* control = static_cast<IMusicControl*>(out);
  XMusicControl* controller = static_cast<XMusicControl*>(control);
  ASSERT_EQ(control->AddMusic(1, Path("b.mp3").c_str(), 0, 0), 1);
  const int32_t tracks[] = {1};
  control->AddZone(1, 0, 0, 0, 1, tracks, 1);
  control->SetPosition(1, 0, 0);
  sound->FrameUpdate();
  Listen(22050, 1024);
  ASSERT_TRUE(MusicPlays());
  ASSERT_EQ(controller->Player()->IsPlaying(), 1);
  const int opens = files.openCalls;

  ksound_test::LoseEveryBuffer();
  EXPECT_TRUE(AllSilent(Listen(11025, 1024)));
  EXPECT_FALSE(MusicPlays());
  EXPECT_EQ(Printed([&] { sound->FrameUpdate(); }),
            "[Sound]\tMusic : stream buffer lost, restored\n"
            "[Sound]\tMusic : stream buffer lost, restored\n");
  EXPECT_TRUE(MusicPlays());
  EXPECT_EQ(controller->Player()->IsPlaying(), 1);
  EXPECT_EQ(files.openCalls, opens) << "the controller went on to another track";
  const std::vector<int16_t> after = Listen(22050, 1024);
  EXPECT_FALSE(AllSilent(std::vector<int16_t>(after.begin() + 22050, after.end())));
  control->Release();
}

}  // namespace

}  // namespace ksound
