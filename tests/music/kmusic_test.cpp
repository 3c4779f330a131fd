// The streaming player with a source of known samples: what is heard after
// Play, half by half, where it stops, and the life of the stream's buffer,
// events and worker.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "music/kmusic.h"
#include "music_fixture.h"

namespace ksound {

namespace {

using ksound_test::CountLiveObjects;
using ksound_test::FailNextCalls;

// 22050 Hz 16-bit stereo, the output's own format, so that what the mixer
// hears is exactly what the source wrote.
constexpr DWORD kFrameBytes = 4;
constexpr DWORD kHalfFrames = 2048;

// Sample value of source frame k: never 0, so silence and samples cannot be
// confused; the right channel is its negative, so a swap would show.
int16_t CounterValue(int64_t frame) { return static_cast<int16_t>(frame % 30000 + 1); }

// A source of length frames of a counter, in a buffer of two halves of
// halfFrames frames.
class CounterMusic : public KMusic {
 public:
  explicit CounterMusic(int64_t lengthFrames, DWORD halfFrames = kHalfFrames)
      : length(lengthFrames), half(halfFrames) {}
  ~CounterMusic() override { Close(); }

  int Open(const KSoundPathChar*) override {
    Close();
    position = 0;
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = 2;
    format.nSamplesPerSec = 22050;
    format.nAvgBytesPerSec = 22050 * kFrameBytes;
    format.nBlockAlign = kFrameBytes;
    format.wBitsPerSample = 16;
    format.cbSize = 0;
    return StartStream();
  }
  void ComputeBufferSize() override { bufferSize = 2 * half * kFrameBytes; }
  int ReadPcm(void* destination, DWORD byteCount) override {
    reads.fetch_add(1);
    if (std::this_thread::get_id() == owner) readsOnCallerThread.fetch_add(1);
    int16_t* out = static_cast<int16_t*>(destination);
    const int64_t room = byteCount / kFrameBytes;
    const int64_t start = position.load();
    const int64_t count = std::min<int64_t>(room, length - start);
    for (int64_t i = 0; i < count; ++i) {
      out[2 * i] = CounterValue(start + i);
      out[2 * i + 1] = static_cast<int16_t>(-CounterValue(start + i));
    }
    position.store(start + count);
    return static_cast<int>(count * kFrameBytes);
  }
  void Rewind() override {
    position.store(0);
    rewinds.fetch_add(1);
  }

  IDirectSoundBuffer* Buffer() const { return streamBuffer; }
  HANDLE Worker() const { return workerThread; }
  int LoopFlag() const { return loopFlag; }
  LONG Volume() const { return volume; }

  const int64_t length;
  const DWORD half;
  std::atomic<int64_t> position{0};
  std::atomic<int> reads{0};
  std::atomic<int> rewinds{0};
  std::atomic<int> readsOnCallerThread{0};
  const std::thread::id owner = std::this_thread::get_id();
};

// Listening step: the tests advance virtual time in steps this long, so that
// the mix is taken at many points inside each half as well as at its ends.
constexpr unsigned kStep = 64;
static_assert(kHalfFrames % kStep == 0, "steps meet the half boundaries");

// Advances frames of virtual time in steps of kStep and gives what was heard.
// With a player to watch, stoppedAt gets the frames advanced by the step
// after which it first reported that it was not playing, or -1.
std::vector<int16_t> ListenInSteps(uint64_t frames, KMusic* watched = nullptr,
                                   int64_t* stoppedAt = nullptr) {
  std::vector<int16_t> heard;
  int64_t advanced = 0;
  if (stoppedAt != nullptr) *stoppedAt = -1;
  while (frames > 0) {
    const unsigned now = frames < kStep ? static_cast<unsigned>(frames) : kStep;
    KSoundPortableAdvance(now);
    advanced += now;
    const std::vector<int16_t> part = ksound_test::TakeCapture();
    heard.insert(heard.end(), part.begin(), part.end());
    frames -= now;
    if (watched != nullptr && stoppedAt != nullptr && *stoppedAt < 0 && watched->IsPlaying() == 0)
      *stoppedAt = advanced;
  }
  return heard;
}

// What the fill rule makes heard in the first `halves` half-buffer periods
// after Play of a source of `length` frames. Play has the worker fill the
// first half before the buffer starts, so the source is heard from its first
// frame; as on DirectSound, a position is signalled when the play cursor
// reaches it (the one at offset 0 by Play from offset 0), and each
// notification has the worker fill the half just heard, so fill j is made as
// period j - 1 starts and is heard in period j. A fill takes up to a half
// from the source. Looped, a source that ends inside it goes on from its
// start in the same half (an empty source leaves the rest silent). Played
// once, the rest of that half is silence, the source is rewound and not read
// again, and the buffer stops once its last frame has been heard.
struct Expected {
  std::vector<int16_t> samples;  // interleaved stereo
  int rewinds = 0;               // by the end of the last period
  int reads = 0;                 // ReadPcm calls by then
  int64_t endFrame = -1;         // played once: the frame after the source's last
  bool stopped = false;          // by the end of the last period
};

Expected ExpectedMix(int64_t length, DWORD half, bool loop, int halves) {
  Expected expected;
  int64_t position = 0;
  bool ended = false;
  // The cursor ends on the start of the period after the last: its fill,
  // number halves + 1, has been made too.
  for (int j = 0; j <= halves + 1 && !ended; ++j) {
    std::vector<int16_t> fill(2 * half, 0);
    int64_t filled = 0;
    for (bool rewound = false;; rewound = true) {
      ++expected.reads;
      const int64_t count = std::min<int64_t>(half - filled, length - position);
      for (int64_t i = 0; i < count; ++i) {
        fill[2 * (filled + i)] = CounterValue(position + i);
        fill[2 * (filled + i) + 1] = static_cast<int16_t>(-CounterValue(position + i));
      }
      filled += count;
      position += count;
      if (filled == static_cast<int64_t>(half)) break;
      if (!loop) {
        ++expected.rewinds;
        ended = true;
        expected.endFrame = int64_t{j} * half + filled;
        break;
      }
      if (rewound && count == 0) break;
      ++expected.rewinds;
      position = 0;
    }
    if (j < halves) expected.samples.insert(expected.samples.end(), fill.begin(), fill.end());
  }
  expected.samples.resize(size_t{2} * half * static_cast<size_t>(halves), 0);
  expected.stopped = ended && expected.endFrame <= int64_t{half} * halves;
  return expected;
}

// How long after the last frame of a source played once the buffer stops:
// it plays out an eighth of a half here (kPlayOutMilliseconds is longer);
// the worker looks at the cursor in whole milliseconds, and may need a
// second look, 3 ms at 22050 Hz.
constexpr int64_t kPlayOutFrames = kHalfFrames / 8;
constexpr int64_t kStopLatencyFrames = 67;

// Frames of the counter source heard in a capture, each counted once per
// pass: a source played once is heard completely when this is its length.
int64_t CounterFramesHeard(const std::vector<int16_t>& heard) {
  int64_t frames = 0;
  for (size_t i = 0; i + 1 < heard.size(); i += 2)
    if (heard[i] != 0 && heard[i + 1] == -heard[i]) ++frames;
  return frames;
}

class KMusicTest : public PlayerTest {};

struct StreamCase {
  const char* name;
  int64_t length;  // source frames
  bool loop;
  int halves;  // half-buffer periods listened to
};

class KMusicStreamTest : public PlayerTest, public ::testing::WithParamInterface<StreamCase> {};

TEST_P(KMusicStreamTest, HearsTheSourceFromItsFirstFrameInOrder) {
  const StreamCase& c = GetParam();
  CounterMusic music(c.length);
  ASSERT_EQ(music.Open(nullptr), 1);
  ksound_test::StartCapture();
  music.Play(c.loop ? 1 : 0);
  int64_t stoppedAt = -1;
  const std::vector<int16_t> heard =
      ListenInSteps(uint64_t{kHalfFrames} * c.halves, &music, &stoppedAt);

  const Expected expected = ExpectedMix(c.length, kHalfFrames, c.loop, c.halves);
  ASSERT_EQ(heard.size(), expected.samples.size());
  const int64_t at = FirstDifference(heard, expected.samples);
  EXPECT_EQ(at, -1) << "first difference at frame " << at / 2 << " (half " << at / 2 / kHalfFrames
                    << "): heard " << (at >= 0 ? heard[at] : 0) << ", expected "
                    << (at >= 0 ? expected.samples[at] : 0);
  EXPECT_EQ(music.IsPlaying(), expected.stopped ? 0 : 1);
  EXPECT_EQ(music.rewinds.load(), expected.rewinds);
  EXPECT_EQ(music.reads.load(), expected.reads);
  if (!c.loop) {
    // Every frame of the source, then the buffer stops where it ends: with
    // silence after the end, only the moment of the stop tells a buffer that
    // plays on from one that has ended.
    EXPECT_EQ(CounterFramesHeard(heard), c.length);
    ASSERT_TRUE(expected.stopped);
    EXPECT_GE(stoppedAt, expected.endFrame + kPlayOutFrames);
    EXPECT_LT(stoppedAt, expected.endFrame + kPlayOutFrames + kStep + kStopLatencyFrames);
  } else {
    EXPECT_EQ(stoppedAt, -1);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Sources, KMusicStreamTest,
    ::testing::Values(
        // Many halves: no gap and no repeat at any boundary, nor where the
        // source starts again.
        StreamCase{"LoopedOverManyHalves", 7 * kHalfFrames + 123, true, 20},
        // Several repetitions inside each half.
        StreamCase{"LoopedShorterThanAHalf", kHalfFrames / 3, true, 9},
        StreamCase{"LoopedEmptySourcePlaysSilence", 0, true, 6},
        // A source that ends exactly at a half: the next fill finds the end
        // at once and starts it again.
        StreamCase{"LoopedEndingAtAHalf", 2 * kHalfFrames, true, 10},
        // Played once: the buffer stops as the last frame has been heard,
        // wherever it falls in its half.
        StreamCase{"OnceEndingInsideAHalf", 4 * kHalfFrames + 700, false, 10},
        StreamCase{"OnceEndingAtAHalf", 2 * kHalfFrames, false, 6},
        StreamCase{"OnceEndingOneFrameBeforeAHalf", 2 * kHalfFrames - 1, false, 6},
        StreamCase{"OnceEndingOneFrameAfterAHalf", 2 * kHalfFrames + 1, false, 6},
        StreamCase{"OnceShorterThanAHalf", 100, false, 4},
        StreamCase{"OnceOneHalf", kHalfFrames, false, 4},
        // Nothing to hear: the buffer stops at once.
        StreamCase{"OnceEmptySource", 0, false, 3}),
    [](const ::testing::TestParamInfo<StreamCase>& info) { return std::string(info.param.name); });

TEST_F(KMusicTest, SourceEndingAtAHalfIsNotEndedUntilTheNextFill) {
  // Once the cursor has passed the middle, three fills have been made (the
  // first half, the second as the buffer started, the first again): with a
  // source of two halves the third read nothing, which ended it; one frame
  // less and the second fill found the end. Either way the buffer plays on
  // until the source's last frame has been heard, which is at nearly the same
  // moment for both.
  CounterMusic exact(2 * kHalfFrames);
  CounterMusic shorter(2 * kHalfFrames - 1);
  ASSERT_EQ(exact.Open(nullptr), 1);
  ASSERT_EQ(shorter.Open(nullptr), 1);
  exact.Play(0);
  shorter.Play(0);
  KSoundPortableAdvance(kHalfFrames + kStep);
  EXPECT_EQ(exact.reads.load(), 3);
  EXPECT_EQ(exact.rewinds.load(), 1);
  EXPECT_EQ(exact.IsPlaying(), 1);
  EXPECT_EQ(shorter.reads.load(), 2);
  EXPECT_EQ(shorter.rewinds.load(), 1);
  EXPECT_EQ(shorter.IsPlaying(), 1);

  KSoundPortableAdvance(kHalfFrames - 2 * kStep);  // just before the last frame is heard
  EXPECT_EQ(exact.IsPlaying(), 1);
  EXPECT_EQ(shorter.IsPlaying(), 1);

  KSoundPortableAdvance(kStep + kPlayOutFrames + kStopLatencyFrames);
  EXPECT_EQ(exact.IsPlaying(), 0);
  EXPECT_EQ(shorter.IsPlaying(), 0);
  EXPECT_EQ(exact.reads.load(), 3);
  EXPECT_EQ(shorter.reads.load(), 2) << "a source that has ended is not read again";
}

TEST_F(KMusicTest, AFillThatCannotLockWhileTheEndPlaysOutDoesNotDelayTheStop) {
  // The second fill reads the last 100 frames. The fill made as the cursor
  // enters that half, which would silence the half just heard, cannot lock:
  // the buffer must still stop where the source ends.
  CounterMusic music(kHalfFrames + 100);
  ASSERT_EQ(music.Open(nullptr), 1);
  ksound_test::StartCapture();
  music.Play(0);
  int64_t stoppedAt = -1;
  std::vector<int16_t> heard = ListenInSteps(kHalfFrames - kStep, &music, &stoppedAt);
  ASSERT_EQ(stoppedAt, -1);
  FailNextCalls("Lock", 1);
  const std::vector<int16_t> rest = ListenInSteps(3 * kHalfFrames + kStep, &music, &stoppedAt);
  heard.insert(heard.end(), rest.begin(), rest.end());
  const int64_t endFrame = kHalfFrames + 100;
  EXPECT_GE(stoppedAt + kHalfFrames - kStep, endFrame + kPlayOutFrames);
  EXPECT_LT(stoppedAt + kHalfFrames - kStep,
            endFrame + kPlayOutFrames + kStep + kStopLatencyFrames);
  EXPECT_EQ(CounterFramesHeard(heard), kHalfFrames + 100);
  EXPECT_EQ(music.IsPlaying(), 0);
}

TEST_F(KMusicTest, PlayWhileTheEndPlaysOutGoesOnWithTheSource) {
  // The source ended in the second fill and was rewound; Play looped before
  // the buffer stops reads it again from its start, and the buffer never
  // stops.
  CounterMusic music(kHalfFrames + 100);
  ASSERT_EQ(music.Open(nullptr), 1);
  ksound_test::StartCapture();
  music.Play(0);
  ListenInSteps(kHalfFrames + kStep);
  ASSERT_EQ(music.rewinds.load(), 1);
  ASSERT_EQ(music.IsPlaying(), 1);
  music.Play(1);
  int64_t stoppedAt = -1;
  const std::vector<int16_t> heard = ListenInSteps(6 * kHalfFrames, &music, &stoppedAt);
  EXPECT_EQ(stoppedAt, -1);
  EXPECT_GE(music.rewinds.load(), 3);
  EXPECT_GE(CounterFramesHeard(heard), 2 * kHalfFrames + 100);
}

TEST_F(KMusicTest, LoopedSourceNeverStopsTheBuffer) {
  CounterMusic music(kHalfFrames + kHalfFrames / 2);
  ASSERT_EQ(music.Open(nullptr), 1);
  music.Play(1);
  for (int p = 0; p < 12; ++p) {
    KSoundPortableAdvance(kHalfFrames / 2);
    ASSERT_EQ(music.IsPlaying(), 1) << "after " << p + 1 << " quarter buffers";
  }
  EXPECT_GE(music.rewinds.load(), 2);
}

TEST_F(KMusicTest, StopKeepsThePositionAndPlayResumesFromIt) {
  CounterMusic music(100 * kHalfFrames);
  ASSERT_EQ(music.Open(nullptr), 1);
  ksound_test::StartCapture();
  music.Play(1);
  KSoundPortableAdvance(3 * kHalfFrames + 500);
  std::vector<int16_t> heard = ksound_test::TakeCapture();

  music.Stop();
  EXPECT_EQ(music.IsPlaying(), 0);
  const int readsWhenStopped = music.reads.load();
  KSoundPortableAdvance(3 * kHalfFrames);
  const std::vector<int16_t> whileStopped = ksound_test::TakeCapture();
  EXPECT_EQ(std::count(whileStopped.begin(), whileStopped.end(), 0),
            static_cast<std::ptrdiff_t>(whileStopped.size()));
  EXPECT_EQ(music.reads.load(), readsWhenStopped) << "the worker refilled a stopped buffer";
  EXPECT_EQ(CountLiveObjects(), WithOneStream(baseline)) << "Stop keeps the stream open";

  music.Play(1);
  KSoundPortableAdvance(4 * kHalfFrames - 500);
  const std::vector<int16_t> resumed = ksound_test::TakeCapture();
  heard.insert(heard.end(), resumed.begin(), resumed.end());

  const Expected expected = ExpectedMix(music.length, kHalfFrames, true, 7);
  EXPECT_EQ(FirstDifference(heard, expected.samples), -1);
}

TEST_F(KMusicTest, PlayWithoutAnOpenStreamDoesNothing) {
  CounterMusic music(10 * kHalfFrames);
  music.Play(1);
  EXPECT_EQ(music.LoopFlag(), 0);
  EXPECT_EQ(music.IsPlaying(), 0);
  EXPECT_EQ(CountLiveObjects(), baseline);

  // A stream that failed half way has a buffer but no worker: still nothing.
  FailNextCalls("_beginthreadex", 1);
  EXPECT_EQ(music.Open(nullptr), 0);
  music.Play(1);
  EXPECT_EQ(music.LoopFlag(), 0);
  EXPECT_EQ(music.IsPlaying(), 0);

  ASSERT_EQ(music.Open(nullptr), 1);
  music.Play(1);
  EXPECT_EQ(music.IsPlaying(), 1) << "from Play on, before the worker has started the buffer";
  KSoundPortableAdvance(0);  // the worker has taken the request
  EXPECT_EQ(music.LoopFlag(), 1);
  EXPECT_EQ(music.IsPlaying(), 1);
}

TEST_F(KMusicTest, BaseClassOpensNothing) {
  KMusic music;
  EXPECT_EQ(music.Open(nullptr), 0);
  EXPECT_EQ(music.ReadPcm(nullptr, 100), 0);
  EXPECT_EQ(music.FillHalf(0), 0);
  EXPECT_EQ(music.ClearStreamBuffer(), 0);
  EXPECT_EQ(music.CreateNotifications(), 0);
  EXPECT_EQ(music.IsPlaying(), 0);
  EXPECT_EQ(CountLiveObjects(), baseline);
}

TEST_F(KMusicTest, CloseOnAClosedPlayerDoesNothing) {
  CounterMusic music(10 * kHalfFrames);
  const std::string printed = Printed([&] {
    music.Close();
    music.Close();
  });
  EXPECT_EQ(printed, "");
  EXPECT_EQ(CountLiveObjects(), baseline);

  ASSERT_EQ(music.Open(nullptr), 1);
  music.Close();
  EXPECT_EQ(CountLiveObjects(), baseline);
  music.Close();
  EXPECT_EQ(CountLiveObjects(), baseline);
  EXPECT_EQ(music.Buffer(), nullptr);
  EXPECT_EQ(music.Worker(), nullptr);
}

TEST_F(KMusicTest, CloseWhilePlayingEndsTheWorker) {
  CounterMusic music(100 * kHalfFrames);
  ASSERT_EQ(music.Open(nullptr), 1);
  EXPECT_EQ(CountLiveObjects(), WithOneStream(baseline));
  music.Play(1);
  KSoundPortableAdvance(kHalfFrames + 77);
  music.Close();
  EXPECT_EQ(CountLiveObjects(), baseline);
  EXPECT_EQ(music.IsPlaying(), 0);
  // Nothing refills a closed stream.
  const int reads = music.reads.load();
  KSoundPortableAdvance(4 * kHalfFrames);
  EXPECT_EQ(music.reads.load(), reads);
}

TEST_F(KMusicTest, DestructorClosesAPlayingStream) {
  {
    CounterMusic music(100 * kHalfFrames);
    ASSERT_EQ(music.Open(nullptr), 1);
    music.Play(1);
    KSoundPortableAdvance(kHalfFrames);
  }
  EXPECT_EQ(CountLiveObjects(), baseline);
}

// Counter frames heard, and how many of them had been heard before: a half
// the worker could not refill plays its old frames again.
struct CounterHearing {
  int64_t frames = 0;
  int64_t repeated = 0;
  int64_t highest = 0;  // the latest frame of the source heard (its counter value)
};
CounterHearing Hear(const std::vector<int16_t>& heard, std::vector<bool>& seen) {
  CounterHearing hearing;
  for (size_t i = 0; i + 1 < heard.size(); i += 2) {
    if (heard[i] == 0 || heard[i + 1] != -heard[i]) continue;
    ++hearing.frames;
    const size_t value = static_cast<size_t>(heard[i]);
    if (value >= seen.size()) seen.resize(value + 1);
    if (seen[value]) ++hearing.repeated;
    seen[value] = true;
    hearing.highest = std::max<int64_t>(hearing.highest, heard[i]);
  }
  return hearing;
}

// A lost buffer is not playing and gives no notifications; the owner's next
// look restores it with one line, and the stream plays on from where its
// source had got to. A Restore that fails says so once and is tried again.
TEST_F(KMusicTest, LostBufferIsRestoredAtTheOwnersNextLookAndPlaysOn) {
  CounterMusic music(100 * kHalfFrames);
  ASSERT_EQ(music.Open(nullptr), 1);
  ksound_test::StartCapture();
  music.Play(1);
  std::vector<bool> seen;
  const CounterHearing before = Hear(ListenInSteps(2 * kHalfFrames), seen);
  ASSERT_EQ(before.frames, 2 * kHalfFrames);
  const int readsBefore = music.reads.load();

  ksound_test::LoseBuffer(music.Buffer());
  EXPECT_EQ(music.IsPlaying(), 0);
  std::string printed =
      Printed([&] { EXPECT_EQ(Hear(ListenInSteps(2 * kHalfFrames), seen).frames, 0); });
  EXPECT_EQ(printed, "");
  EXPECT_EQ(music.reads.load(), readsBefore) << "nothing refills a lost buffer";

  FailNextCalls("Restore", 2);
  printed = Printed([&] {
    music.RestoreIfLost();
    music.RestoreIfLost();
  });
  EXPECT_EQ(printed, "[Sound]\tMusic : stream buffer lost, Restore failed\n");
  EXPECT_EQ(music.IsPlaying(), 0);
  printed = Printed([&] { music.RestoreIfLost(); });
  EXPECT_EQ(printed, "[Sound]\tMusic : stream buffer lost, restored\n");
  EXPECT_EQ(music.IsPlaying(), 1);
  const CounterHearing after = Hear(ListenInSteps(3 * kHalfFrames), seen);
  EXPECT_EQ(after.frames, 3 * kHalfFrames) << "from the first frame on, as a new stream";
  EXPECT_EQ(after.repeated, 0);
  EXPECT_GT(after.highest, before.highest);
  EXPECT_EQ(Printed([&] { music.RestoreIfLost(); }), "") << "nothing is lost any more";

  // A stopped stream is restored but stays stopped.
  music.Stop();
  ksound_test::LoseBuffer(music.Buffer());
  EXPECT_EQ(Printed([&] { music.RestoreIfLost(); }),
            "[Sound]\tMusic : stream buffer lost, restored\n");
  KSoundPortableAdvance(kHalfFrames);
  EXPECT_EQ(music.IsPlaying(), 0);
  music.Close();
  EXPECT_EQ(CountLiveObjects(), baseline);
}

// A refill that cannot lock the buffer leaves its half as it was, to be
// heard again. From the second in a row on, the buffer is silent instead,
// with one line, whatever volume the owner sets meanwhile; it comes back by
// itself at the owner's volume once a refill locks again, from the half
// that refill filled, and the source goes on where it was. (At full volume,
// so that each frame heard is its counter value; 30000 frames, the counter's
// length, are more than are listened to.)
TEST_F(KMusicTest, RefillsThatCannotLockSilenceTheBufferUntilOneCan) {
  CounterMusic music(30000);
  ASSERT_EQ(music.Open(nullptr), 1);
  ksound_test::StartCapture();
  music.Play(1);
  std::vector<bool> seen;
  const CounterHearing before = Hear(ListenInSteps(kHalfFrames + kHalfFrames / 2), seen);

  FailNextCalls("Lock", 3);
  std::vector<int16_t> heard;
  const std::string printed = Printed([&] {
    heard = ListenInSteps(2 * kHalfFrames);
    music.SetVolume(0);  // kept for when the silence ends
    const std::vector<int16_t> more = ListenInSteps(3 * kHalfFrames);
    heard.insert(heard.end(), more.begin(), more.end());
  });
  EXPECT_EQ(printed, "[Sound]\tMusic : Lock failed, the music is silent until it works again\n");
  const CounterHearing during = Hear(heard, seen);
  EXPECT_LT(during.repeated, kHalfFrames / 8) << "an old half was heard again";
  size_t longestSilence = 0;
  for (size_t i = 0, run = 0; i < heard.size(); ++i) {
    run = heard[i] == 0 ? run + 1 : 0;
    longestSilence = std::max(longestSilence, run);
  }
  // From the cursor's entering the first stale half to its entering the
  // first fresh one: three halves.
  EXPECT_GE(longestSilence / 2, 3 * kHalfFrames - kStep) << "the stale halves are silent";
  EXPECT_EQ(during.frames + before.frames, during.highest) << "no frame of the source is lost";

  const CounterHearing after = Hear(ListenInSteps(2 * kHalfFrames), seen);
  EXPECT_GT(after.frames, kHalfFrames);
  EXPECT_EQ(after.repeated, 0);
  EXPECT_GT(after.highest, before.highest);
  LONG bufferVolume = 0;
  ASSERT_EQ(music.Buffer()->GetVolume(&bufferVolume), DS_OK);
  EXPECT_EQ(bufferVolume, 0);
  EXPECT_EQ(music.IsPlaying(), 1);
}

TEST_F(KMusicTest, VolumeIsKeptAndAppliedToTheBuffer) {
  CounterMusic music(100 * kHalfFrames);
  music.SetVolume(-600);
  EXPECT_EQ(music.Volume(), -600);
  ASSERT_EQ(music.Open(nullptr), 1);
  LONG bufferVolume = 1;
  ASSERT_EQ(music.Buffer()->GetVolume(&bufferVolume), DS_OK);
  EXPECT_EQ(bufferVolume, -600);
  music.SetVolume(-2500);
  ASSERT_EQ(music.Buffer()->GetVolume(&bufferVolume), DS_OK);
  EXPECT_EQ(bufferVolume, -2500);

  // The volume survives a new stream.
  music.Close();
  ASSERT_EQ(music.Open(nullptr), 1);
  ASSERT_EQ(music.Buffer()->GetVolume(&bufferVolume), DS_OK);
  EXPECT_EQ(bufferVolume, -2500);
}

TEST_F(KMusicTest, BufferDescriptionAndNotifications) {
  CounterMusic music(10 * kHalfFrames, 1000);
  ASSERT_EQ(music.Open(nullptr), 1);
  WAVEFORMATEX format{};
  DWORD written = 0;
  ASSERT_EQ(music.Buffer()->GetFormat(&format, sizeof format, &written), DS_OK);
  EXPECT_EQ(format.nSamplesPerSec, 22050u);
  EXPECT_EQ(format.nChannels, 2);
  EXPECT_EQ(format.wBitsPerSample, 16);
  // The whole buffer is cleared and nothing plays before Play.
  void* region = nullptr;
  DWORD regionBytes = 0;
  void* wrapped = nullptr;
  DWORD wrappedBytes = 0;
  ASSERT_EQ(music.Buffer()->Lock(0, 8000, &region, &regionBytes, &wrapped, &wrappedBytes, 0),
            DS_OK);
  ASSERT_EQ(regionBytes, 8000u);
  const uint8_t* bytes = static_cast<const uint8_t*>(region);
  EXPECT_EQ(std::count(bytes, bytes + regionBytes, 0), 8000);
  music.Buffer()->Unlock(region, regionBytes, wrapped, wrappedBytes);
  DWORD play = 1;
  DWORD write = 1;
  ASSERT_EQ(music.Buffer()->GetCurrentPosition(&play, &write), DS_OK);
  EXPECT_EQ(play, 0u);
  KSoundPortableAdvance(3000);
  EXPECT_EQ(music.reads.load(), 0);
  EXPECT_EQ(music.IsPlaying(), 0);

  // Halves of 1000 frames: the first filled by Play, then a fill as the
  // cursor passes each 1000 frames of playback, from frame 0 on.
  music.Play(1);
  KSoundPortableAdvance(5000 + kStep);
  EXPECT_EQ(music.reads.load(), 7);
}

struct StartFailure {
  const char* operation;
  const char* printed;
};

class KMusicStartFailureTest : public PlayerTest,
                               public ::testing::WithParamInterface<StartFailure> {};

TEST_P(KMusicStartFailureTest, GivesItsMessageAndLeavesNothingAfterClose) {
  const StartFailure& c = GetParam();
  CounterMusic music(10 * kHalfFrames);
  FailNextCalls(c.operation, 1);
  int opened = -1;
  const std::string printed = Printed([&] { opened = music.Open(nullptr); });
  EXPECT_EQ(opened, 0);
  EXPECT_EQ(printed, c.printed);
  music.Play(1);
  EXPECT_EQ(music.IsPlaying(), 0);
  music.Close();
  EXPECT_EQ(CountLiveObjects(), baseline);

  // The failure was only that call's: the next stream starts.
  ASSERT_EQ(music.Open(nullptr), 1);
  music.Close();
  EXPECT_EQ(CountLiveObjects(), baseline);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, KMusicStartFailureTest,
    ::testing::Values(StartFailure{"CreateSoundBuffer",
                                   "[Sound]\tWavMusic : Create sound buffer failed\n"},
                      StartFailure{"CreateEventW", "[Sound]\tMusic : Create event failed\n"},
                      StartFailure{"QueryInterface", "[Sound]\tMusic : QueryInterface failed\n"},
                      StartFailure{"SetNotificationPositions",
                                   "[Sound]\tMusic : Set notification positions failed\n"},
                      StartFailure{"Lock", "[Sound]\tMusic : Lock failed\n"},  // clearing it
                      StartFailure{"_beginthreadex", "[Sound]\tMusic : Create thread failed\n"}),
    [](const ::testing::TestParamInfo<StartFailure>& info) {
      std::string name = info.param.operation;
      if (name[0] == '_') name.erase(0, 1);
      return name;
    });

// Calls that fail once around a stream's start and then while it plays:
// only the failures that leave the game without its music are reported (the
// clearing of the new buffer, each Play of the buffer), one line each; a
// refill that cannot lock once is let pass. None leaves anything behind.
struct LaterFailure {
  const char* operation;
  const char* printed;
};

class KMusicLaterFailureTest : public PlayerTest,
                               public ::testing::WithParamInterface<LaterFailure> {};

TEST_P(KMusicLaterFailureTest, LeavesNothingAfterCloseAndTheNextStreamPlays) {
  const char* operation = GetParam().operation;
  CounterMusic music(6 * kHalfFrames + 5);
  std::string printed = Printed([&] {
    // At the start: SetVolume and SetCurrentPosition of a new buffer.
    FailNextCalls(operation, 1);
    music.Open(nullptr);
    music.Play(0);
    ListenInSteps(kHalfFrames + kStep);
    // While it plays, on either thread: refills, volume, status, stop, close.
    FailNextCalls(operation, 1);
    music.SetVolume(-300);
    music.IsPlaying();
    ListenInSteps(2 * kHalfFrames);
    FailNextCalls(operation, 1);
    music.Stop();
    music.Play(1);
    ListenInSteps(kHalfFrames);
    FailNextCalls(operation, 1);
    music.Close();
  });
  ksound_test::ClearFaults();
  EXPECT_EQ(printed, GetParam().printed);
  EXPECT_EQ(CountLiveObjects(), baseline);

  ASSERT_EQ(music.Open(nullptr), 1);
  music.Play(1);
  KSoundPortableAdvance(kHalfFrames + kStep);
  EXPECT_EQ(music.IsPlaying(), 1);
  music.Close();
  EXPECT_EQ(CountLiveObjects(), baseline);
}

INSTANTIATE_TEST_SUITE_P(Calls, KMusicLaterFailureTest,
                         ::testing::Values(LaterFailure{"Lock", "[Sound]\tMusic : Lock failed\n"},
                                           LaterFailure{"Unlock", ""},
                                           LaterFailure{"Play",
                                                        "[Sound]\tMusic : Play failed\n"
                                                        "[Sound]\tMusic : Play failed\n"},
                                           LaterFailure{"Stop", ""}, LaterFailure{"GetStatus", ""},
                                           LaterFailure{"SetVolume", ""},
                                           LaterFailure{"SetCurrentPosition", ""},
                                           LaterFailure{"WaitForMultipleObjects", ""},
                                           LaterFailure{"WaitForSingleObject", ""}),
                         [](const ::testing::TestParamInfo<LaterFailure>& info) {
                           return std::string(info.param.operation);
                         });

TEST_F(KMusicTest, AFirstHalfThatCannotBeFilledPlaysAsItWasCleared) {
  CounterMusic music(100 * kHalfFrames);
  ASSERT_EQ(music.Open(nullptr), 1);
  KSoundPortableAdvance(0);
  ksound_test::StartCapture();
  FailNextCalls("Lock", 1);
  music.Play(1);  // its fill of the first half fails: that half stays cleared
  const std::vector<int16_t> heard = ListenInSteps(3 * kHalfFrames);
  // The source follows in the second half. Five fills by the end of the
  // third period; the first read nothing.
  EXPECT_EQ(music.reads.load(), 4);
  std::vector<int16_t> expected(2 * kHalfFrames, 0);
  for (DWORD i = 0; i < 2 * kHalfFrames; ++i) {
    expected.push_back(CounterValue(i));
    expected.push_back(static_cast<int16_t>(-CounterValue(i)));
  }
  EXPECT_EQ(FirstDifference(heard, expected), -1);
}

// The first half is decoded on the worker: Play on the game's thread only
// hands it over, whatever the source costs to read.
TEST_F(KMusicTest, PlayReadsNothingOnTheCallersThread) {
  CounterMusic music(100 * kHalfFrames);
  ASSERT_EQ(music.Open(nullptr), 1);
  music.Play(1);
  EXPECT_EQ(music.readsOnCallerThread.load(), 0);
  KSoundPortableAdvance(2 * kHalfFrames);
  EXPECT_GE(music.reads.load(), 3);
  EXPECT_EQ(music.readsOnCallerThread.load(), 0);
}

TEST_F(KMusicTest, NoStreamWithoutADevice) {
  context.reset();  // no current device any more
  CounterMusic music(10 * kHalfFrames);
  const std::string printed = Printed([&] { EXPECT_EQ(music.Open(nullptr), 0); });
  EXPECT_EQ(printed, "");
  music.Close();
  EXPECT_EQ(CountLiveObjects().threads, 0);
  EXPECT_EQ(CountLiveObjects().events, 0);
}

TEST_F(KMusicTest, WorkerRidesOutFailedWaits) {
  CounterMusic music(100 * kHalfFrames);
  ASSERT_EQ(music.Open(nullptr), 1);
  KSoundPortableAdvance(0);  // settles the new worker into its wait
  ksound_test::StartCapture();
  // The worker's waits after its first fill (the one Play asks for) fail,
  // one short of a run that would end it; the wait it is in already is not
  // touched. A failed wait is retried after a pause in which the worker
  // counts as busy, so each Advance still returns with the refill made.
  FailNextCalls("WaitForMultipleObjects", KMusic::kWaitFailuresBeforeGivingUp - 1);
  music.Play(1);
  const std::vector<int16_t> heard = ListenInSteps(8 * kHalfFrames);
  const Expected expected = ExpectedMix(music.length, kHalfFrames, true, 8);
  EXPECT_EQ(FirstDifference(heard, expected.samples), -1);
  EXPECT_EQ(music.IsPlaying(), 1);
  music.Close();
  EXPECT_EQ(CountLiveObjects(), baseline);
}

TEST_F(KMusicTest, WorkerGivesUpAfterARunOfFailedWaitsAndStopsTheBuffer) {
  CounterMusic music(100 * kHalfFrames);
  ASSERT_EQ(music.Open(nullptr), 1);
  KSoundPortableAdvance(0);
  const auto start = std::chrono::steady_clock::now();
  FailNextCalls("WaitForMultipleObjects", 100000);
  const std::string printed = Printed([&] {
    music.Play(1);                 // the first fill; every wait after it fails
    KSoundPortableAdvance(kStep);  // and the worker is settled again, or gone
    ASSERT_EQ(WaitForSingleObject(music.Worker(), 20000), WAIT_OBJECT_0)
        << "the worker kept retrying";
  });
  EXPECT_EQ(printed, "[Sound]\tMusic : the worker's waits keep failing, the music stops\n");
  const auto spent = std::chrono::steady_clock::now() - start;
  ksound_test::ClearFaults();
  // It paused between the failed waits rather than spinning on them.
  EXPECT_GE(spent, std::chrono::milliseconds(KMusic::kWaitRetryMilliseconds) *
                       (KMusic::kWaitFailuresBeforeGivingUp - 1));
  EXPECT_EQ(music.reads.load(), 1);
  // Stopped rather than looping the two halves it holds; Play cannot start a
  // buffer that nothing refills.
  EXPECT_EQ(music.IsPlaying(), 0);
  music.Play(1);
  EXPECT_EQ(music.IsPlaying(), 0);
  music.Close();
  EXPECT_EQ(CountLiveObjects(), baseline);
  // The next stream has a worker of its own.
  ASSERT_EQ(music.Open(nullptr), 1);
  music.Play(1);
  KSoundPortableAdvance(kHalfFrames + kStep);
  EXPECT_EQ(music.reads.load(), 1 + 3) << "the first half, the second, the first again";
  EXPECT_EQ(music.IsPlaying(), 1);
}

TEST_F(KMusicTest, CloseRetriesAFailedWaitForTheWorker) {
  CounterMusic music(100 * kHalfFrames);
  ASSERT_EQ(music.Open(nullptr), 1);
  music.Play(1);
  KSoundPortableAdvance(kHalfFrames);
  FailNextCalls("WaitForSingleObject", 3);
  music.Close();
  EXPECT_EQ(CountLiveObjects(), baseline);
}

TEST_F(KMusicTest, CloseGivesUpOnAWaitThatKeepsFailingAndKeepsTheStreamForTheNextClose) {
  const std::string kept =
      "[Sound]\tMusic : wait for the worker thread failed; its thread handle, events, stream "
      "buffer and source are left unreleased\n";
  struct Case {
    int failures;
    bool releasedByTheFirstClose;
  };
  for (const Case c : {Case{KMusic::kCloseWaitAttempts - 1, true},
                       Case{KMusic::kCloseWaitAttempts, false}, Case{1000000, false}}) {
    SCOPED_TRACE(c.failures);
    CounterMusic music(100 * kHalfFrames);
    ASSERT_EQ(music.Open(nullptr), 1);
    music.Play(1);
    KSoundPortableAdvance(kHalfFrames);
    FailNextCalls("WaitForSingleObject", c.failures);
    EXPECT_EQ(Printed([&] { music.Close(); }), c.releasedByTheFirstClose ? "" : kept);
    if (!c.releasedByTheFirstClose) {
      EXPECT_EQ(CountLiveObjects(), WithOneStream(baseline)) << "kept, not released";
      EXPECT_EQ(music.IsPlaying(), 0);
      music.Play(1);
      EXPECT_EQ(music.IsPlaying(), 0) << "a stream whose worker was told to quit stays silent";
      // A new stream cannot start over it while the waits fail; that is said
      // once, however often it is tried.
      FailNextCalls("WaitForSingleObject", 1000000);
      EXPECT_EQ(Printed([&] { EXPECT_EQ(music.Open(nullptr), 0); }), "");
      ksound_test::ClearFaults();
      EXPECT_EQ(Printed([&] { music.Close(); }), "");
    }
    EXPECT_EQ(CountLiveObjects(), baseline);
    ASSERT_EQ(music.Open(nullptr), 1) << "the player works again";
    music.Close();
  }
}

// Where a worker waits while the test holds it; the test's own, so that it
// outlives the player.
struct WorkerGate {
  std::mutex mutex;
  std::condition_variable changed;
  bool holdNext = false;
  bool held = false;
  int destructions = 0;  // of the player
};

// A counter source whose worker can be held at the gate, outside every lock
// of the player, just before it next services its events: the worker then
// still runs, and goes on inside the player once let go.
class HeldWorkerMusic : public CounterMusic {
 public:
  explicit HeldWorkerMusic(WorkerGate& workerGate)
      : CounterMusic(100 * kHalfFrames), gate(workerGate) {}
  ~HeldWorkerMusic() override {
    std::lock_guard<std::mutex> lock(gate.mutex);
    ++gate.destructions;
  }

  int ServiceEvents() override {
    bool wasHeld = false;
    {
      std::unique_lock<std::mutex> lock(gate.mutex);
      if (gate.holdNext) {
        gate.holdNext = false;
        gate.held = true;
        gate.changed.notify_all();
        gate.changed.wait(lock, [&] { return !gate.held; });
        wasHeld = true;
      }
    }
    if (wasHeld) servicesAfterRelease.fetch_add(1);
    return CounterMusic::ServiceEvents();
  }

  // Holds the worker at its next service, which a Play brings at once.
  bool HoldWorker() {
    {
      std::lock_guard<std::mutex> lock(gate.mutex);
      gate.holdNext = true;
    }
    Play(1);
    std::unique_lock<std::mutex> lock(gate.mutex);
    return gate.changed.wait_for(lock, std::chrono::seconds(20), [&] { return gate.held; });
  }

  // Once its worker has ended: its thread joined and its stream released,
  // which the process itself never does for a kept player, so that the
  // tests after this one in the same process start from nothing. The player
  // stays kept.
  void ReleaseAfterTheWorkerEnded() {
    CloseHandle(workerThread);
    workerThread = nullptr;
    Close();
  }

  std::atomic<int> servicesAfterRelease{0};

 private:
  WorkerGate& gate;
};

void ReleaseWorker(WorkerGate& gate) {
  std::lock_guard<std::mutex> lock(gate.mutex);
  gate.held = false;
  gate.changed.notify_all();
}

int Destructions(WorkerGate& gate) {
  std::lock_guard<std::mutex> lock(gate.mutex);
  return gate.destructions;
}

// The one owner of a player whose Close could not see its worker end does
// not destroy it: the worker, still running, goes on inside it (ASan would
// report a use after free) and its stream stays whole. A player whose worker
// has been seen to end, by the owner's last Close or by an earlier one, goes.
TEST_F(KMusicTest, APlayerWhoseWorkerMayStillRunOutlivesItsOwner) {
  const std::string kept =
      "[Sound]\tMusic : wait for the worker thread failed; its thread handle, events, stream "
      "buffer and source are left unreleased\n";
  struct Case {
    const char* name;
    bool earlierCloseGaveUp;
    bool lastCloseGivesUp;
  };
  for (const Case c : {Case{"SeenToEnd", false, false},
                       Case{"SeenToEndByTheLastCloseAfterAnEarlierGaveUp", true, false},
                       Case{"NeverSeenToEnd", false, true}}) {
    SCOPED_TRACE(c.name);
    WorkerGate gate;
    OwnedPlayer<HeldWorkerMusic> owner(new HeldWorkerMusic(gate));
    HeldWorkerMusic* player = owner.get();
    ASSERT_EQ(player->Open(nullptr), 1);
    player->Play(1);
    KSoundPortableAdvance(kHalfFrames + kStep);
    ASSERT_GE(player->reads.load(), 2) << "the worker refills";
    ASSERT_TRUE(player->HoldWorker()) << "the worker never came back to its events";

    if (c.earlierCloseGaveUp) {
      FailNextCalls("WaitForSingleObject", 1000000);
      EXPECT_EQ(Printed([&] { player->Close(); }), kept);
      ksound_test::ClearFaults();
    }
    if (c.lastCloseGivesUp) FailNextCalls("WaitForSingleObject", 1000000);
    if (!c.lastCloseGivesUp) {
      // The worker is let go while the last Close waits for it.
      std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ReleaseWorker(gate);
      });
      EXPECT_EQ(Printed([&] { owner.reset(); }), "");
      releaser.join();
      EXPECT_EQ(Destructions(gate), 1);
      EXPECT_EQ(CountLiveObjects(), baseline);
      continue;
    }
    EXPECT_EQ(Printed([&] { owner.reset(); }), kept);
    ksound_test::ClearFaults();
    EXPECT_EQ(Destructions(gate), 0) << "destroyed under its running worker";
    EXPECT_EQ(CountLiveObjects(), WithOneStream(baseline)) << "the stream is kept whole";

    // Let go, the worker runs on inside the kept player, sees the quit event
    // and ends.
    const HANDLE worker = player->Worker();
    ReleaseWorker(gate);
    ASSERT_EQ(WaitForSingleObject(worker, 20000), WAIT_OBJECT_0);
    EXPECT_EQ(player->servicesAfterRelease.load(), 1);
    EXPECT_EQ(Destructions(gate), 0);
    EXPECT_EQ(CountLiveObjects(), WithOneStream(baseline));
    player->ReleaseAfterTheWorkerEnded();
    EXPECT_EQ(CountLiveObjects(), baseline);
  }
}

TEST_F(KMusicTest, ThousandOpenCloseCyclesLeaveNothingBehind) {
  CounterMusic music(3 * kHalfFrames + 11, 512);
  for (int i = 0; i < 1000; ++i) {
    ASSERT_EQ(music.Open(nullptr), 1) << "cycle " << i;
    if (i % 2 == 0) music.Play(i % 4 == 0 ? 1 : 0);
    if (i % 3 == 0) KSoundPortableAdvance(512 * (i % 5));
    if (i % 7 == 0) music.Stop();
    if (i % 11 == 0) music.Close();  // and again by the next Open
  }
  music.Close();
  EXPECT_EQ(CountLiveObjects(), baseline);
}

TEST_F(KMusicTest, ThousandCyclesWithTheClockRunningOnAnotherThread) {
  // Time moves on its own thread, so refills run while the owner plays,
  // stops and closes: closing then meets a worker in the middle of a refill.
  CounterMusic music(3 * kHalfFrames + 11, 256);
  std::atomic<bool> running{true};
  std::thread clock([&] {
    while (running.load()) KSoundPortableAdvance(97);
  });
  for (int i = 0; i < 1000; ++i) {
    ASSERT_EQ(music.Open(nullptr), 1) << "cycle " << i;
    music.Play(i % 3 == 0 ? 0 : 1);
    if (i % 4 == 0) std::this_thread::yield();
    if (i % 5 == 0) music.Stop();
    if (i % 6 == 0) music.Play(1);
    music.Close();
  }
  running.store(false);
  clock.join();
  EXPECT_EQ(CountLiveObjects(), baseline);
  EXPECT_GT(music.reads.load(), 0);
}

}  // namespace

}  // namespace ksound
