// The mixing state of one secondary buffer: its samples (shared with its
// duplicates), play position, gains and notification positions. The buffer's
// operations and the mixer both change it under its mutex.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/portable/mixer/gain.h"
#include "platform/portable/mixer/mix_kernels.h"
#include "platform/portable/mixer/notification_queue.h"
#include "platform/portable/win32_types.h"

namespace ksound_portable {

// Sample memory of a buffer and its duplicates; it goes with the last of them.
struct SampleMemory {
  explicit SampleMemory(uint32_t byteCount) : bytes(new uint8_t[byteCount]()), size(byteCount) {}
  const std::unique_ptr<uint8_t[]> bytes;
  const uint32_t size;
};

struct NotificationPoint {
  DWORD offset;
  HANDLE event;
};

class Voice {
 public:
  Voice(std::shared_ptr<SampleMemory> memory, const WAVEFORMATEX& format);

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

  bool PlayingLocked() const { return playing_; }
  void SetPlayingLocked(bool playing);
  // A quick look without the mutex, for the mixer to skip silent voices.
  bool MaybePlaying() const { return audible_.load(std::memory_order_relaxed); }

  void SetGainsLocked();
  // Follows a new output format or frequency: step, kernels, position units.
  void SetOutputLocked(uint32_t outputRate, unsigned outputChannels);
  void SetFrequencyLocked(uint32_t newFrequency);
  uint32_t PlayByteLocked() const { return frame * format.nBlockAlign; }
  // Where the listener is: latencyFrames output frames behind the mix, but
  // not before where this play started.
  uint32_t HeardByteLocked(uint32_t latencyFrames) const;
  void SetPlayByteLocked(uint32_t byte);
  // Bytes the mixer may read ahead of the play cursor in one period.
  uint32_t ReadAheadBytesLocked() const;

  // Adds outputFrames of this voice to accumulator (interleaved in the
  // output's channels) and moves the position; queues the events of the
  // positions passed and, at the end of a one-shot play, of DSBPN_OFFSETSTOP.
  // scratch holds outputFrames frames of two channels.
  void MixLocked(float* accumulator, float* scratch, uint32_t outputFrames,
                 NotificationQueue& passed);
  // Output frames to mix before the play cursor reaches its next
  // notification position (at least 1); UINT64_MAX when none lies ahead.
  uint64_t FramesToNextPositionLocked() const;
  // Starts playing (or changes the looping of a voice already playing). A
  // start queues the positions at the play cursor itself, unless the cursor
  // stopped on them after they were signalled.
  void PlayLocked(bool loop, NotificationQueue& passed);
  // Stops playing and queues the DSBPN_OFFSETSTOP events.
  void StopLocked(NotificationQueue& passed);
  // New positions have not been signalled yet, wherever the cursor stands.
  void ForgetSignalledCursorLocked() { cursorSignalled_ = false; }

 private:
  // Queues the positions whose offsets lie in [firstByte, lastByte], in order.
  void QueuePositionsLocked(uint32_t firstByte, uint32_t lastByte, NotificationQueue& passed) const;
  // Resamples outputFrames from phase into scratch and adds them to accumulator.
  void MixRunsLocked(float* accumulator, float* scratch, uint32_t outputFrames, uint64_t phase) const;

  bool playing_ = false;
  // The positions at the play cursor's own byte have been queued: a cursor
  // reached by mixing has passed them, one set or reset has not.
  bool cursorSignalled_ = false;
  // Source frames mixed since the play started or the cursor was set
  // (saturating), so the heard cursor does not run back past the start.
  uint32_t mixedSinceStart_ = 0;
  std::atomic<bool> audible_{false};
  ChannelGains gains_{1.0f, 1.0f, 1.0f};
  uint32_t outputRate_ = 22050;
  unsigned outputChannels_ = 2;
  uint64_t step_ = 0;
  MixKernels kernels_{nullptr, nullptr, nullptr, nullptr};
};

}  // namespace ksound_portable
