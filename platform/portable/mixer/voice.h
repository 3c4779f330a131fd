// The mixing state of one secondary buffer: its samples (shared with its
// duplicates), play position, gains and notification positions. The buffer's
// operations and the mixer both change it under its mutex.
//
// A voice that plays at its own rate is copied exactly. Otherwise it is
// resampled band-limited: up to 1:1 from the copy of its samples at twice
// their rate while nothing writes them as they play, else (streams, and
// ratios above 1:1) from the samples through the filter of its ratio.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/portable/mixer/filter_kernels.h"
#include "platform/portable/mixer/filter_tables.h"
#include "platform/portable/mixer/gain.h"
#include "platform/portable/mixer/mix_kernels.h"
#include "platform/portable/mixer/notification_queue.h"
#include "platform/portable/mixer/sample_memory.h"
#include "platform/portable/win32_types.h"

namespace ksound_portable {

struct NotificationPoint {
  DWORD offset;
  HANDLE event;
};

// The mixer's work space for one voice at a time.
struct MixScratch {
  // The source frames the band-limited loops read, and the frames at twice
  // the source's rate that the second of two stages reads: one plane per
  // source channel, kSpanFrames floats each.
  static constexpr uint32_t kSpanFrames = 8192;
  // The source frames a block of the copy (or a run beside the buffer's
  // ends) is made from, in planes of kStageFrames floats.
  static constexpr uint32_t kStageFrames = 512;
  float* resampled;    // a chunk of resampled frames in two channels
  float* span;         // two planes
  float* oversampled;  // two planes
  float* stage;        // two planes
};

class Voice {
 public:
  Voice(std::shared_ptr<SampleMemory> memory, const WAVEFORMATEX& format);
  ~Voice();
  Voice(const Voice&) = delete;
  Voice& operator=(const Voice&) = delete;

  std::mutex mutex;

  // Everything below is guarded by mutex.
  const std::shared_ptr<SampleMemory> memory;
  const WAVEFORMATEX format;
  const uint32_t frames;  // whole frames in the memory

  uint32_t frequency;  // source frames per second
  LONG volume = 0;
  LONG pan = 0;
  bool looping = false;
  bool lost = false;
  // The play position, exact: frame + remainder / output rate.
  uint32_t frame = 0;
  uint32_t remainder = 0;
  // Sorted by offset; DSBPN_OFFSETSTOP entries are in stopEvents instead.
  std::vector<NotificationPoint> positions;
  std::vector<HANDLE> stopEvents;

  bool PlayingLocked() const { return playing; }
  void SetPlayingLocked(bool playing);
  // A quick look without the mutex, for the mixer to skip silent voices.
  bool MaybePlaying() const { return audible.load(std::memory_order_relaxed); }

  // Source frames per output frame, in 1/2^32 frames.
  static uint64_t StepFor(uint32_t frequency, uint32_t outputRate) {
    return (uint64_t{frequency} << kPhaseShift) / outputRate;
  }
  // Builds the filters of that ratio if no voice has needed them yet.
  // Called before taking a lock the mixing thread takes, so that mixing does
  // not wait a millisecond or so for a build.
  static void PrepareFilter(uint32_t frequency, uint32_t outputRate);

  void SetGainsLocked();
  // Follows a new output rate or frequency: step, kernels, position units.
  void SetOutputRateLocked(uint32_t outputRate);
  void SetFrequencyLocked(uint32_t newFrequency);
  uint32_t OutputRateLocked() const { return outputRate; }
  uint32_t PlayByteLocked() const { return frame * format.nBlockAlign; }
  // Where the listener is: latencyFrames output frames behind the mix, but
  // not before where this play started.
  uint32_t HeardByteLocked(uint32_t latencyFrames) const;
  void SetPlayByteLocked(uint32_t byte);
  // Bytes the mixer may read ahead of the play cursor in one period (of
  // periodFrames output frames, or 20 ms when that is longer).
  uint32_t ReadAheadBytesLocked(uint32_t periodFrames) const;

  // Adds outputFrames of this voice to accumulator (interleaved stereo) and
  // moves the position; queues the events of the
  // positions passed and, at the end of a one-shot play, of DSBPN_OFFSETSTOP.
  // scratch.resampled holds outputFrames frames of two channels.
  void MixLocked(float* accumulator, const MixScratch& scratch, uint32_t outputFrames,
                 NotificationQueue& passed);
  // Output frames to mix before the play cursor reaches its next
  // notification position (at least 1); UINT64_MAX when none lies ahead.
  uint64_t FramesToNextPositionLocked() const;
  // Makes the copy its memory's voices are mixed from, where they can be
  // (not for a voice above 1:1, which reads its samples); before a play,
  // without the mutex held, which it takes only to read the ratio (the
  // memory keeps its own lock while it makes the copy).
  void PrepareCopy();
  // Starts playing (or changes the looping of a voice already playing). A
  // start queues the positions at the play cursor itself, unless the cursor
  // stopped on them after they were signalled.
  void PlayLocked(bool loop, NotificationQueue& passed);
  // Stops playing and queues the DSBPN_OFFSETSTOP events.
  void StopLocked(NotificationQueue& passed);
  // New positions have not been signalled yet, wherever the cursor stands.
  void ForgetSignalledCursorLocked() { cursorSignalled = false; }
  // The memory is about to be written while the voice may play: the frames
  // before the cursor are kept as they are now, so that the filter goes on
  // from what it heard whatever is written behind the cursor.
  void KeepHistoryLocked();

 private:
  // Queues the positions whose offsets lie in [firstByte, lastByte], in order.
  void QueuePositionsLocked(uint32_t firstByte, uint32_t lastByte, NotificationQueue& passed) const;
  // Resamples outputFrames from phase into scratch.resampled and adds them
  // to accumulator; advance is the whole frames the position moves by.
  void MixRunsLocked(float* accumulator, const MixScratch& scratch, uint32_t outputFrames,
                     uint64_t phase, uint64_t advance);
  // The same through the interpolating loops, which read the samples
  // directly; gives the frames written.
  uint32_t InterpolateRunsLocked(float* resampled, uint32_t outputFrames, uint64_t phase) const;
  // The same through the band-limited filter of the ratio, which reads
  // planes of floats of the source (for ratios up to 1:1, through the two
  // stages, the first made as the chunk needs it).
  void FilterRunsLocked(const MixScratch& scratch, uint32_t outputFrames, uint64_t phase,
                        uint64_t advance);
  // The same from the copy at twice the rate, through the second stage.
  void CopyRunsLocked(const MixScratch& scratch, uint32_t outputFrames, uint64_t phase);
  // Whether the chunk is mixed from the copy.
  bool MixesFromCopyLocked() const;
  // Converts count frames from buffer frame first on (which may lie outside
  // the buffer) into planes (stride floats apart): around the buffer when
  // wrap is set, silence outside it when not.
  void ReadFramesLocked(float* planes, size_t stride, int64_t first, uint32_t count,
                        bool wrap) const;
  // count frames of the copy from its frame first on into planes: around
  // the buffer when the play loops; otherwise as a play that hears silence
  // before the buffer's start and after its end. Makes the blocks read that
  // are not made yet.
  void ReadCopyLocked(const MixScratch& scratch, OversampledCopy& copy, int64_t first,
                      uint32_t count) const;
  // Makes the frames [first, first + count) at twice the source's rate from
  // the source frames around them (through scratch.stage) into planes
  // stride floats apart; around the buffer when wrap is set, with silence
  // outside it when not.
  void OversampleLocked(const MixScratch& scratch, int64_t first, uint32_t count, bool wrap,
                        float* planes, size_t stride) const;
  // The count source frames before buffer frame cursor into planes (stride
  // floats apart): the newest from the kept history (unless fromMemory),
  // the rest from the buffer, and silence before the heard frames mixed
  // since the play started.
  void LoadHistoryLocked(float* planes, size_t stride, uint32_t count, uint32_t cursor,
                         uint64_t heard, bool fromMemory) const;
  // Source frames before the cursor the filter reads, at least, and the
  // most it keeps (for longer filters the older frames are read again).
  static constexpr uint32_t kKeptHistory = 128;
  static constexpr uint32_t kHistoryFrames = 256;

  bool playing = false;
  // The positions at the play cursor's own byte have been queued: a cursor
  // reached by mixing has passed them, one set or reset has not.
  bool cursorSignalled = false;
  // Source frames mixed since the play started or the cursor was set
  // (saturating), so the heard cursor does not run back past the start.
  uint32_t mixedSinceStart = 0;
  std::atomic<bool> audible{false};
  ChannelGains gains{1.0f, 1.0f};
  uint32_t outputRate = 48000;
  uint64_t step = 0;
  MixKernels kernels{nullptr, nullptr, nullptr, nullptr, nullptr};
  // The filter of the ratio: the second stage up to 1:1.
  FilterKernels filterKernels{nullptr, nullptr};
  const FilterTable* filter = nullptr;
  // The source frames just before the cursor, as the filter last read them
  // (one plane of kHistoryFrames floats per channel, the newest last), so
  // that a wrap or a refill of the memory behind the cursor does not change
  // what the filter hears. When the last chunk did not go through the filter,
  // the memory before the cursor is read instead.
  std::unique_ptr<float[]> history;
  uint32_t historyFrames = 0;
  bool historyInMemory = false;
};

}  // namespace ksound_portable
