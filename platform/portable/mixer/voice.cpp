#include "platform/portable/mixer/voice.h"

#include <algorithm>
#include <cstring>

namespace ksound_portable {

Voice::Voice(std::shared_ptr<SampleMemory> sampleMemory, const WAVEFORMATEX& sourceFormat)
    : memory(std::move(sampleMemory)),
      format(sourceFormat),
      frames(memory->size / sourceFormat.nBlockAlign),
      frequency(sourceFormat.nSamplesPerSec),
      history(new float[static_cast<size_t>(kMostFramesBefore) * sourceFormat.nChannels]) {}

void Voice::SetPlayingLocked(bool nowPlaying) {
  playing = nowPlaying;
  audible.store(nowPlaying, std::memory_order_relaxed);
}

void Voice::SetGainsLocked() { gains = GainsFor(volume, pan); }

void Voice::SetOutputRateLocked(uint32_t newOutputRate) {
  // Keep the fraction of the position across a change of units.
  remainder = static_cast<uint32_t>(uint64_t{remainder} * newOutputRate / outputRate);
  outputRate = newOutputRate;
  kernels = SelectMixKernels(format.wBitsPerSample, format.nChannels);
  SetFrequencyLocked(frequency);
}

void Voice::SetFrequencyLocked(uint32_t newFrequency) {
  frequency = newFrequency;
  step = StepFor(frequency, outputRate);
  // Built on its first use (a lookup once built; see PrepareFilter).
  filter = FilterTableForStep(step);
  if (filter != nullptr) filterKernels = SelectFilterKernels(format.nChannels, *filter);
}

void Voice::SetPlayByteLocked(uint32_t byte) {
  frame = std::min(byte / format.nBlockAlign, frames - 1);
  remainder = 0;
  cursorSignalled = false;
  mixedSinceStart = 0;
  historyFrames = 0;
  historyInMemory = false;
}

uint32_t Voice::HeardByteLocked(uint32_t latencyFrames) const {
  if (!playing || latencyFrames == 0) return PlayByteLocked();
  const uint64_t behind =
      std::min<uint64_t>(uint64_t{latencyFrames} * frequency / outputRate, mixedSinceStart);
  const uint64_t heard = (uint64_t{frame} + frames - behind % frames) % frames;
  return static_cast<uint32_t>(heard) * format.nBlockAlign;
}

uint32_t Voice::ReadAheadBytesLocked(uint32_t periodFrames) const {
  // Real-time outputs mix a period at a time: the sound card's, or at most
  // 20 ms for the others.
  const uint64_t twentyMilliseconds = (uint64_t{frequency} * 20 + 999) / 1000;
  const uint64_t period = (uint64_t{periodFrames} * frequency + outputRate - 1) / outputRate;
  const uint64_t aheadFrames = std::max(twentyMilliseconds, period) + 1;
  return static_cast<uint32_t>(std::min<uint64_t>(aheadFrames, frames) * format.nBlockAlign);
}

void Voice::QueuePositionsLocked(uint32_t firstByte, uint32_t lastByte,
                                 NotificationQueue& passed) const {
  auto it = std::lower_bound(
      positions.begin(), positions.end(), firstByte,
      [](const NotificationPoint& point, uint32_t byte) { return point.offset < byte; });
  for (; it != positions.end() && it->offset <= lastByte; ++it) passed.Push(it->event);
}

uint64_t Voice::FramesToNextPositionLocked() const {
  constexpr uint64_t kNone = UINT64_MAX;
  if (!playing || positions.empty() || frequency == 0) return kNone;
  const uint32_t cursor = PlayByteLocked();
  const uint32_t after = cursorSignalled ? cursor + 1 : cursor;
  auto next = std::lower_bound(
      positions.begin(), positions.end(), after,
      [](const NotificationPoint& point, uint32_t byte) { return point.offset < byte; });
  uint64_t target;  // the first cursor frame at or past the position
  if (next != positions.end()) {
    target = (uint64_t{next->offset} + format.nBlockAlign - 1) / format.nBlockAlign;
  } else {
    if (!looping) return kNone;
    target =
        frames + (uint64_t{positions.front().offset} + format.nBlockAlign - 1) / format.nBlockAlign;
  }
  // In 1/outputRate parts of a source frame, as the position is kept.
  const uint64_t distance = target * outputRate - (uint64_t{frame} * outputRate + remainder);
  const uint64_t outputFrames = (distance + frequency - 1) / frequency;
  return outputFrames == 0 ? 1 : outputFrames;
}

void Voice::PlayLocked(bool loop, NotificationQueue& passed) {
  looping = loop;
  if (playing) return;
  SetPlayingLocked(true);
  // A play starts from silence: the filter hears nothing before it.
  mixedSinceStart = 0;
  historyFrames = 0;
  historyInMemory = false;
  if (!cursorSignalled && !positions.empty()) {
    const uint32_t cursor = PlayByteLocked();
    QueuePositionsLocked(cursor, cursor, passed);
  }
  cursorSignalled = true;
}

void Voice::StopLocked(NotificationQueue& passed) {
  if (!playing) return;
  SetPlayingLocked(false);
  for (HANDLE event : stopEvents) passed.Push(event);
}

uint32_t Voice::InterpolateRunsLocked(float* resampled, uint32_t outputFrames,
                                      uint64_t phase) const {
  const uint8_t* samples = memory->bytes.get();
  const uint64_t lastFrame = uint64_t{frames - 1} << kPhaseShift;
  const uint64_t wrap = uint64_t{frames} << kPhaseShift;
  const unsigned frameBytes = format.nBlockAlign;
  const unsigned channels = format.nChannels;
  // A position that never has a fraction needs no interpolation, and one
  // that moves by halves only needs means of neighbours.
  ResampleKernel resample = kernels.interpolating;
  if (step == kPhaseOne && (phase & (kPhaseOne - 1)) == 0)
    resample = kernels.whole;
  else if (step == kPhaseOne / 2 && (phase & (kPhaseOne / 2 - 1)) == 0)
    resample = kernels.doubling;

  uint32_t remaining = outputFrames;
  while (remaining > 0) {
    if (phase >= wrap) {
      if (!looping) break;
      phase %= wrap;
    }
    uint32_t count;
    if (phase < lastFrame) {
      // Every frame read here has its successor inside the buffer.
      const uint64_t untilLast = (lastFrame - phase + step - 1) / step;
      count = static_cast<uint32_t>(std::min<uint64_t>(remaining, untilLast));
      phase = resample(samples, resampled, count, phase, step);
    } else {
      // The last frame leans towards the first when looping and holds its
      // value at the end of a one-shot play.
      uint8_t edge[8];
      const uint8_t* last = samples + (frames - 1) * frameBytes;
      std::memcpy(edge, last, frameBytes);
      std::memcpy(edge + frameBytes, looping ? samples : last, frameBytes);
      const uint64_t local = phase - lastFrame;
      const uint64_t untilWrap = (kPhaseOne - local + step - 1) / step;
      count = static_cast<uint32_t>(std::min<uint64_t>(remaining, untilWrap));
      phase = lastFrame + resample(edge, resampled, count, local, step);
    }
    resampled += static_cast<size_t>(count) * channels;
    remaining -= count;
  }
  return outputFrames - remaining;
}

void Voice::ReadFramesLocked(float* planes, int64_t first, uint32_t count, bool wrap) const {
  const int64_t length = frames;
  const size_t stride = MixScratch::kSpanFrames;
  while (count > 0) {
    int64_t at = first;
    if (wrap) at = ((at % length) + length) % length;
    uint32_t run;
    if (at < 0 || at >= length) {
      // Silence up to the buffer's start, or for the rest after its end.
      run = at < 0 ? static_cast<uint32_t>(std::min<int64_t>(count, -at)) : count;
      for (unsigned c = 0; c < format.nChannels; ++c) std::fill_n(planes + c * stride, run, 0.0f);
    } else {
      run = static_cast<uint32_t>(std::min<int64_t>(count, length - at));
      kernels.convert(memory->bytes.get(), static_cast<size_t>(at), run, planes, stride);
    }
    planes += run;
    first += run;
    count -= run;
  }
}

void Voice::LoadHistoryLocked(float* planes, uint32_t count, uint32_t cursor, uint64_t heard,
                              bool fromMemory) const {
  const size_t stride = MixScratch::kSpanFrames;
  const unsigned channels = format.nChannels;
  // Silence before what this play has mixed; the newest frames from the
  // kept history, older ones (a wider filter than the last chunk's, or no
  // kept history) from the buffer, around which the frames mixed came.
  const uint32_t known = static_cast<uint32_t>(std::min<uint64_t>(count, heard));
  const uint32_t silent = count - known;
  const uint32_t kept = fromMemory ? 0 : std::min(known, historyFrames);
  const uint32_t read = known - kept;
  for (unsigned c = 0; c < channels; ++c) std::fill_n(planes + c * stride, silent, 0.0f);
  ReadFramesLocked(planes + silent, int64_t{cursor} - known, read, true);
  for (unsigned c = 0; c < channels; ++c)
    std::copy_n(history.get() + c * kMostFramesBefore + (historyFrames - kept), kept,
                planes + c * stride + silent + read);
}

void Voice::FilterRunsLocked(const MixScratch& scratch, uint32_t outputFrames, uint64_t phase,
                             uint64_t advance) {
  const FilterTable& table = *filter;
  const uint32_t before = table.FramesBefore();
  const uint32_t taps = table.taps;
  const unsigned channels = format.nChannels;
  const size_t stride = MixScratch::kSpanFrames;
  const FilterKernel run = StaysOnTabulatedPhases(table, phase, step) ? filterKernels.onPhase
                                                                      : filterKernels.interpolating;
  // The span holds source frames [base, base + filled), counted from the
  // cursor at the start of the chunk; its first kept frames are history.
  const uint32_t kept = std::max(before, kKeptHistory);
  float* const span = scratch.span;
  int64_t base = -static_cast<int64_t>(kept);
  int64_t filled = kept;
  LoadHistoryLocked(span, kept, frame, mixedSinceStart, historyInMemory);
  auto fillTo = [&](int64_t end) {
    if (end <= base + filled) return;
    ReadFramesLocked(span + filled, frame + base + filled,
                     static_cast<uint32_t>(end - base - filled), looping);
    filled = end - base;
  };

  // Frames the span can take beyond the kept ones and one filter: at least
  // 2500, more than the 2000 frames of the largest step DirectSound's rates
  // allow (200000 Hz into 100 Hz), so every run makes at least one frame.
  const uint64_t room = MixScratch::kSpanFrames - kept - taps - 1;
  uint64_t position = phase & (kPhaseOne - 1);  // from the chunk's starting frame
  float* out = scratch.resampled;
  uint32_t remaining = outputFrames;
  while (remaining > 0) {
    const int64_t cursor = static_cast<int64_t>(position >> kPhaseShift);
    const uint64_t fraction = position & (kPhaseOne - 1);
    // Drop what lies before the kept frames.
    const int64_t drop = cursor - static_cast<int64_t>(kept) - base;
    if (drop > 0) {
      for (unsigned c = 0; c < channels; ++c)
        std::memmove(span + c * stride, span + c * stride + drop,
                     static_cast<size_t>(filled - drop) * sizeof(float));
      base += drop;
      filled -= drop;
    }
    const uint32_t count = static_cast<uint32_t>(
        std::min<uint64_t>(remaining, ((room << kPhaseShift) - fraction) / step));
    const uint64_t last = (fraction + uint64_t{count - 1} * step) >> kPhaseShift;
    const uint64_t after = (fraction + uint64_t{count} * step) >> kPhaseShift;
    fillTo(std::max<int64_t>(cursor - before + static_cast<int64_t>(last + taps),
                             cursor + static_cast<int64_t>(after) + 1));
    const uint64_t end =
        run(table, span + (cursor - before - base), stride, out, count, fraction, step);
    position = (static_cast<uint64_t>(cursor) << kPhaseShift) + end;
    out += static_cast<size_t>(count) * channels;
    remaining -= count;
  }

  // Keep the frames before the cursor the chunk ends on.
  const int64_t from = static_cast<int64_t>(advance) - kept - base;
  if (from >= 0 && from + kept <= filled) {
    for (unsigned c = 0; c < channels; ++c)
      std::copy_n(span + c * stride + from, kept, history.get() + c * kMostFramesBefore);
  } else {
    // The phase's rounding put the end a frame off the span: read it again.
    LoadHistoryLocked(span, kept, static_cast<uint32_t>((frame + advance) % frames),
                      mixedSinceStart + advance, true);
    for (unsigned c = 0; c < channels; ++c)
      std::copy_n(span + c * stride, kept, history.get() + c * kMostFramesBefore);
  }
  historyFrames = kept;
  historyInMemory = false;
}

void Voice::MixRunsLocked(float* accumulator, const MixScratch& scratch, uint32_t outputFrames,
                          uint64_t phase, uint64_t advance) {
  // The same rate on a whole frame is copied exactly; no filter is needed.
  const bool copied = step == kPhaseOne && (phase & (kPhaseOne - 1)) == 0;
  uint32_t mixed = outputFrames;
  if (copied || filter == nullptr || CurrentResampler() == Resampler::kLinear) {
    mixed = InterpolateRunsLocked(scratch.resampled, outputFrames, phase);
    historyInMemory = true;
  } else {
    FilterRunsLocked(scratch, outputFrames, phase, advance);
  }
  kernels.place(scratch.resampled, accumulator, mixed, gains);
}

void Voice::MixLocked(float* accumulator, const MixScratch& scratch, uint32_t outputFrames,
                      NotificationQueue& passed) {
  if (!playing || kernels.interpolating == nullptr) return;
  const uint32_t startFrame = frame;
  const uint32_t startByte = startFrame * format.nBlockAlign;
  const uint32_t lastByte = memory->size - 1;
  // The cursor passes the positions after it; those at the cursor itself
  // only when nothing has signalled them yet (a position set while playing).
  const uint32_t firstByte = cursorSignalled ? startByte + 1 : startByte;
  cursorSignalled = true;
  // The exact position after this mix, in frames and 1/outputRate parts.
  const uint64_t travelled = uint64_t{remainder} + uint64_t{outputFrames} * frequency;
  const uint64_t endFrame = startFrame + travelled / outputRate;
  const uint32_t endRemainder = static_cast<uint32_t>(travelled % outputRate);

  const uint64_t phase =
      (uint64_t{startFrame} << kPhaseShift) | ((uint64_t{remainder} << kPhaseShift) / outputRate);

  if (!looping && endFrame >= frames) {
    // Output frames that still read inside the buffer before it ends.
    const uint64_t untilEnd = uint64_t{frames - startFrame} * outputRate - remainder;
    const uint32_t audibleFrames = static_cast<uint32_t>((untilEnd + frequency - 1) / frequency);
    MixRunsLocked(accumulator, scratch, std::min(audibleFrames, outputFrames), phase, 0);
    if (!positions.empty()) QueuePositionsLocked(firstByte, lastByte, passed);
    // A one-shot play ends back at the start, where nothing has been signalled.
    frame = 0;
    remainder = 0;
    cursorSignalled = false;
    StopLocked(passed);
    return;
  }

  MixRunsLocked(accumulator, scratch, outputFrames, phase, endFrame - startFrame);
  mixedSinceStart = static_cast<uint32_t>(
      std::min<uint64_t>(uint64_t{mixedSinceStart} + (endFrame - startFrame), UINT32_MAX));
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
