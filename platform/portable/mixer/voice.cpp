#include "platform/portable/mixer/voice.h"

#include <algorithm>
#include <cstring>

namespace ksound_portable {

Voice::Voice(std::shared_ptr<SampleMemory> sampleMemory, const WAVEFORMATEX& sourceFormat)
    : memory(std::move(sampleMemory)),
      format(sourceFormat),
      frames(memory->size / sourceFormat.nBlockAlign),
      frequency(sourceFormat.nSamplesPerSec) {}

void Voice::SetPlayingLocked(bool playing) {
  playing_ = playing;
  audible_.store(playing, std::memory_order_relaxed);
}

void Voice::SetGainsLocked() { gains_ = GainsFor(volume, pan); }

void Voice::SetOutputLocked(uint32_t outputRate, unsigned outputChannels) {
  // Keep the fraction of the position across a change of units.
  remainder = static_cast<uint32_t>(uint64_t{remainder} * outputRate / outputRate_);
  outputRate_ = outputRate;
  outputChannels_ = outputChannels;
  kernels_ = SelectMixKernels(format.wBitsPerSample, format.nChannels, outputChannels);
  step_ = (uint64_t{frequency} << kPhaseShift) / outputRate_;
}

void Voice::SetFrequencyLocked(uint32_t newFrequency) {
  frequency = newFrequency;
  step_ = (uint64_t{frequency} << kPhaseShift) / outputRate_;
}

void Voice::SetPlayByteLocked(uint32_t byte) {
  frame = std::min(byte / format.nBlockAlign, frames - 1);
  remainder = 0;
  cursorSignalled_ = false;
  mixedSinceStart_ = 0;
}

uint32_t Voice::HeardByteLocked(uint32_t latencyFrames) const {
  if (!playing_ || latencyFrames == 0) return PlayByteLocked();
  const uint64_t behind = std::min<uint64_t>(uint64_t{latencyFrames} * frequency / outputRate_,
                                             mixedSinceStart_);
  const uint64_t heard = (uint64_t{frame} + frames - behind % frames) % frames;
  return static_cast<uint32_t>(heard) * format.nBlockAlign;
}

uint32_t Voice::ReadAheadBytesLocked() const {
  // Real-time outputs mix at most 20 ms at a time.
  const uint64_t aheadFrames = (uint64_t{frequency} * 20 + 999) / 1000 + 1;
  return static_cast<uint32_t>(std::min<uint64_t>(aheadFrames, frames) * format.nBlockAlign);
}

void Voice::QueuePositionsLocked(uint32_t firstByte, uint32_t lastByte,
                                 NotificationQueue& passed) const {
  auto it = std::lower_bound(positions.begin(), positions.end(), firstByte,
                             [](const NotificationPoint& point, uint32_t byte) {
                               return point.offset < byte;
                             });
  for (; it != positions.end() && it->offset <= lastByte; ++it) passed.Push(it->event);
}

uint64_t Voice::FramesToNextPositionLocked() const {
  constexpr uint64_t kNone = UINT64_MAX;
  if (!playing_ || positions.empty() || frequency == 0) return kNone;
  const uint32_t cursor = PlayByteLocked();
  const uint32_t after = cursorSignalled_ ? cursor + 1 : cursor;
  auto next = std::lower_bound(positions.begin(), positions.end(), after,
                               [](const NotificationPoint& point, uint32_t byte) {
                                 return point.offset < byte;
                               });
  uint64_t target;  // the first cursor frame at or past the position
  if (next != positions.end()) {
    target = (uint64_t{next->offset} + format.nBlockAlign - 1) / format.nBlockAlign;
  } else {
    if (!looping) return kNone;
    target = frames + (uint64_t{positions.front().offset} + format.nBlockAlign - 1) / format.nBlockAlign;
  }
  // In 1/outputRate_ parts of a source frame, as the position is kept.
  const uint64_t distance = target * outputRate_ - (uint64_t{frame} * outputRate_ + remainder);
  const uint64_t outputFrames = (distance + frequency - 1) / frequency;
  return outputFrames == 0 ? 1 : outputFrames;
}

void Voice::PlayLocked(bool loop, NotificationQueue& passed) {
  looping = loop;
  if (playing_) return;
  SetPlayingLocked(true);
  mixedSinceStart_ = 0;
  if (!cursorSignalled_ && !positions.empty()) {
    const uint32_t cursor = PlayByteLocked();
    QueuePositionsLocked(cursor, cursor, passed);
  }
  cursorSignalled_ = true;
}

void Voice::StopLocked(NotificationQueue& passed) {
  if (!playing_) return;
  SetPlayingLocked(false);
  for (HANDLE event : stopEvents) passed.Push(event);
}

void Voice::MixRunsLocked(float* accumulator, float* scratch, uint32_t outputFrames,
                          uint64_t phase) const {
  const uint8_t* samples = memory->bytes.get();
  const uint64_t lastFrame = uint64_t{frames - 1} << kPhaseShift;
  const uint64_t wrap = uint64_t{frames} << kPhaseShift;
  const unsigned frameBytes = format.nBlockAlign;
  const unsigned channels = format.nChannels;
  // A position that never has a fraction needs no interpolation, and one
  // that moves by halves only needs means of neighbours.
  ResampleKernel resample = kernels_.interpolating;
  if (step_ == kPhaseOne && (phase & (kPhaseOne - 1)) == 0)
    resample = kernels_.whole;
  else if (step_ == kPhaseOne / 2 && (phase & (kPhaseOne / 2 - 1)) == 0)
    resample = kernels_.doubling;

  float* resampled = scratch;
  uint32_t remaining = outputFrames;
  while (remaining > 0) {
    if (phase >= wrap) {
      if (!looping) break;
      phase %= wrap;
    }
    uint32_t count;
    if (phase < lastFrame) {
      // Every frame read here has its successor inside the buffer.
      const uint64_t untilLast = (lastFrame - phase + step_ - 1) / step_;
      count = static_cast<uint32_t>(std::min<uint64_t>(remaining, untilLast));
      phase = resample(samples, resampled, count, phase, step_);
    } else {
      // The last frame leans towards the first when looping and holds its
      // value at the end of a one-shot play.
      uint8_t edge[8];
      const uint8_t* last = samples + (frames - 1) * frameBytes;
      std::memcpy(edge, last, frameBytes);
      std::memcpy(edge + frameBytes, looping ? samples : last, frameBytes);
      const uint64_t local = phase - lastFrame;
      const uint64_t untilWrap = (kPhaseOne - local + step_ - 1) / step_;
      count = static_cast<uint32_t>(std::min<uint64_t>(remaining, untilWrap));
      phase = lastFrame + resample(edge, resampled, count, local, step_);
    }
    resampled += static_cast<size_t>(count) * channels;
    remaining -= count;
  }
  const uint32_t mixed = outputFrames - remaining;
  kernels_.place(scratch, accumulator, mixed, gains_);
}

void Voice::MixLocked(float* accumulator, float* scratch, uint32_t outputFrames,
                      NotificationQueue& passed) {
  if (!playing_ || kernels_.interpolating == nullptr) return;
  const uint32_t startFrame = frame;
  const uint32_t startByte = startFrame * format.nBlockAlign;
  const uint32_t lastByte = memory->size - 1;
  // The cursor passes the positions after it; those at the cursor itself
  // only when nothing has signalled them yet (a position set while playing).
  const uint32_t firstByte = cursorSignalled_ ? startByte + 1 : startByte;
  cursorSignalled_ = true;
  // The exact position after this mix, in frames and 1/outputRate_ parts.
  const uint64_t travelled = uint64_t{remainder} + uint64_t{outputFrames} * frequency;
  const uint64_t endFrame = startFrame + travelled / outputRate_;
  const uint32_t endRemainder = static_cast<uint32_t>(travelled % outputRate_);

  const uint64_t phase =
      (uint64_t{startFrame} << kPhaseShift) | ((uint64_t{remainder} << kPhaseShift) / outputRate_);

  if (!looping && endFrame >= frames) {
    // Output frames that still read inside the buffer before it ends.
    const uint64_t untilEnd = uint64_t{frames - startFrame} * outputRate_ - remainder;
    const uint32_t audibleFrames = static_cast<uint32_t>((untilEnd + frequency - 1) / frequency);
    MixRunsLocked(accumulator, scratch, std::min(audibleFrames, outputFrames), phase);
    if (!positions.empty()) QueuePositionsLocked(firstByte, lastByte, passed);
    // A one-shot play ends back at the start, where nothing has been signalled.
    frame = 0;
    remainder = 0;
    cursorSignalled_ = false;
    StopLocked(passed);
    return;
  }

  MixRunsLocked(accumulator, scratch, outputFrames, phase);
  mixedSinceStart_ = static_cast<uint32_t>(
      std::min<uint64_t>(uint64_t{mixedSinceStart_} + (endFrame - startFrame), UINT32_MAX));
  const uint64_t wraps = endFrame / frames;
  frame = static_cast<uint32_t>(endFrame % frames);
  remainder = endRemainder;
  if (positions.empty()) return;
  const uint32_t endByte = frame * format.nBlockAlign;
  if (wraps == 0) {
    QueuePositionsLocked(firstByte, endByte, passed);
  } else {
    QueuePositionsLocked(firstByte, lastByte, passed);
    QueuePositionsLocked(0, wraps > 1 ? lastByte : endByte, passed);
  }
}

}  // namespace ksound_portable
