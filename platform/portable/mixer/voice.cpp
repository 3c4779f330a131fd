#include "platform/portable/mixer/voice.h"

#include <algorithm>
#include <cstring>

namespace ksound_portable {
namespace {

// The loop of the first stage, one channel at a time.
FilterKernel OversamplingKernel() {
  static const FilterKernel kernel =
      OversamplingTable() != nullptr ? SelectOversamplingKernel(*OversamplingTable()) : nullptr;
  return kernel;
}

// Frames of the source at twice its rate (first = 2 * source frame, plus 1
// for the position half a frame after it) into planes, one channel at a
// time; source holds the source frames from the first one's frame, less
// those the filter reads before it, in planes sourceStride floats apart.
void Oversample(const float* source, size_t sourceStride, int64_t first, uint32_t count,
                unsigned channels, float* planes, size_t stride) {
  const FilterTable& table = *OversamplingTable();
  const uint64_t half = static_cast<uint64_t>(first & 1) << (kPhaseShift - 1);
  for (unsigned c = 0; c < channels; ++c)
    OversamplingKernel()(table, source + c * sourceStride, 0, planes + c * stride, count, half,
                         kPhaseOne / 2);
}

// The source frame of frame j at twice the rate: floor(j / 2).
int64_t SourceFrameOf(int64_t j) { return (j - (j & 1)) / 2; }

// Source frames the oversampling filter reads for count frames at twice the
// rate from first on.
uint32_t SourceFramesFor(int64_t first, uint32_t count) {
  return static_cast<uint32_t>(SourceFrameOf(first + count - 1) - SourceFrameOf(first)) +
         OversamplingTable()->taps;
}

}  // namespace

Voice::Voice(std::shared_ptr<SampleMemory> sampleMemory, const WAVEFORMATEX& sourceFormat)
    : memory(std::move(sampleMemory)),
      format(sourceFormat),
      frames(memory->size / sourceFormat.nBlockAlign),
      frequency(sourceFormat.nSamplesPerSec),
      history(new float[static_cast<size_t>(kHistoryFrames) * sourceFormat.nChannels]) {}

Voice::~Voice() {
  if (playing) memory->CountPlaying(-1);
}

void Voice::SetPlayingLocked(bool nowPlaying) {
  if (nowPlaying != playing) memory->CountPlaying(nowPlaying ? 1 : -1);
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

void Voice::PrepareFilter(uint32_t frequency, uint32_t outputRate) {
  const uint64_t step = StepFor(frequency, outputRate);
  if (step > kPhaseOne) {
    DownsamplingTableForStep(step);
  } else {
    OversamplingKernel();
    OversampledTable();
  }
}

void Voice::SetFrequencyLocked(uint32_t newFrequency) {
  frequency = newFrequency;
  step = StepFor(frequency, outputRate);
  // Built on their first use (a lookup once built; see PrepareFilter).
  filter = nullptr;
  filterKernels = FilterKernels{nullptr, nullptr};
  if (step > kPhaseOne) {
    filter = DownsamplingTableForStep(step);
  } else if (OversamplingKernel() != nullptr) {
    filter = OversampledTable();
  }
  if (filter != nullptr) filterKernels = SelectFilterKernels(format.nChannels, *filter);
}

void Voice::PrepareCopy() {
  {
    std::lock_guard<std::mutex> lock(mutex);
    if (step > kPhaseOne) return;
  }
  memory->PrepareCopy(frames, format.nChannels);
}

bool Voice::MixesFromCopyLocked() const {
  return step <= kPhaseOne && !memory->Streamed() && memory->Copy() != nullptr;
}

void Voice::KeepHistoryLocked() {
  if (!playing || !historyInMemory) return;
  LoadHistoryLocked(history.get(), kHistoryFrames, kHistoryFrames, frame, mixedSinceStart, true);
  historyFrames = kHistoryFrames;
  historyInMemory = false;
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

void Voice::ReadFramesLocked(float* planes, size_t stride, int64_t first, uint32_t count,
                             bool wrap) const {
  const int64_t length = frames;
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

void Voice::LoadHistoryLocked(float* planes, size_t stride, uint32_t count, uint32_t cursor,
                              uint64_t heard, bool fromMemory) const {
  const unsigned channels = format.nChannels;
  // Silence before what this play has mixed; the newest frames from the
  // kept history, older ones (a wider filter than the last chunk's, or no
  // kept history) from the buffer, around which the frames mixed came.
  const uint32_t known = static_cast<uint32_t>(std::min<uint64_t>(count, heard));
  const uint32_t silent = count - known;
  const uint32_t kept = fromMemory ? 0 : std::min(known, historyFrames);
  const uint32_t read = known - kept;
  for (unsigned c = 0; c < channels; ++c) std::fill_n(planes + c * stride, silent, 0.0f);
  ReadFramesLocked(planes + silent, stride, int64_t{cursor} - known, read, true);
  for (unsigned c = 0; c < channels; ++c)
    std::copy_n(history.get() + c * kHistoryFrames + (historyFrames - kept), kept,
                planes + c * stride + silent + read);
}

void Voice::FilterRunsLocked(const MixScratch& scratch, uint32_t outputFrames, uint64_t phase,
                             uint64_t advance) {
  const FilterTable& table = *filter;
  const bool twoStages = step <= kPhaseOne;
  // Source frames read before and after the frame of an output position:
  // the filter's own, or (for two stages) those the oversampling filter
  // reads around the frames at twice the rate that the second reads.
  const uint32_t before =
      twoStages ? (table.FramesBefore() + 1) / 2 + 1 + OversamplingTable()->FramesBefore()
                : table.FramesBefore();
  const uint32_t after =
      twoStages ? (table.FramesAfter() + 1) / 2 + 1 + OversamplingTable()->FramesAfter()
                : table.FramesAfter();
  const uint32_t taps = before + after + 1;
  const unsigned channels = format.nChannels;
  const size_t stride = MixScratch::kSpanFrames;
  const FilterKernel run = StaysOnTabulatedPhases(table, phase, step) ? filterKernels.onPhase
                                                                      : filterKernels.interpolating;
  // The span holds source frames [base, base + filled), counted from the
  // cursor at the start of the chunk; its first frames come from the history.
  const uint32_t kept = std::max(before, kKeptHistory);
  float* const span = scratch.span;
  int64_t base = -static_cast<int64_t>(kept);
  int64_t filled = kept;
  LoadHistoryLocked(span, stride, kept, frame, mixedSinceStart, historyInMemory);
  auto fillTo = [&](int64_t end) {
    if (end <= base + filled) return;
    ReadFramesLocked(span + filled, stride, frame + base + filled,
                     static_cast<uint32_t>(end - base - filled), looping);
    filled = end - base;
  };

  // Source frames a run may move by: more than 2000, far more than the 25
  // frames of the largest step (200000 Hz into 8000 Hz), so every run makes
  // at least one frame, within what the span takes beyond the kept frames
  // and one filter, and (for two stages) what the second span takes at
  // twice the rate.
  const uint64_t reach = std::min<uint64_t>(MixScratch::kSpanFrames - kept - taps - 1,
                                            (MixScratch::kSpanFrames - 2 * table.taps) / 2 - 2);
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
        std::min<uint64_t>(remaining, ((reach << kPhaseShift) - fraction) / step));
    const uint64_t last = (fraction + uint64_t{count - 1} * step) >> kPhaseShift;
    const uint64_t next = (fraction + uint64_t{count} * step) >> kPhaseShift;
    fillTo(std::max<int64_t>(cursor + static_cast<int64_t>(last + after) + 1,
                             cursor + static_cast<int64_t>(next) + 1));
    const float* at = span + (cursor - base);  // the cursor's frame in the span
    if (twoStages) {
      // The frames at twice the rate the run reads, from the source frames
      // around them, then the second stage over those.
      const uint64_t doubled = fraction * 2;
      const int64_t first = static_cast<int64_t>(doubled >> kPhaseShift) - table.FramesBefore();
      const uint32_t made =
          static_cast<uint32_t>(((doubled + uint64_t{count - 1} * 2 * step) >> kPhaseShift) -
                                (doubled >> kPhaseShift) + table.taps);
      Oversample(at + SourceFrameOf(first) - OversamplingTable()->FramesBefore(), stride, first,
                 made, channels, scratch.oversampled, stride);
      run(table, scratch.oversampled, stride, out, count, doubled & (kPhaseOne - 1), 2 * step);
    } else {
      run(table, at - before, stride, out, count, fraction, step);
    }
    position = (static_cast<uint64_t>(cursor) << kPhaseShift) + fraction + uint64_t{count} * step;
    out += static_cast<size_t>(count) * channels;
    remaining -= count;
  }

  // Keep the newest frames before the cursor the chunk ends on.
  const uint32_t keep = std::min(kept, kHistoryFrames);
  const int64_t from = static_cast<int64_t>(advance) - keep - base;
  if (from >= 0 && from + keep <= filled) {
    for (unsigned c = 0; c < channels; ++c)
      std::copy_n(span + c * stride + from, keep, history.get() + c * kHistoryFrames);
  } else {
    // The phase's rounding put the end a frame off the span: read it again.
    LoadHistoryLocked(history.get(), kHistoryFrames, keep,
                      static_cast<uint32_t>((frame + advance) % frames), mixedSinceStart + advance,
                      true);
  }
  historyFrames = keep;
  historyInMemory = false;
}

void Voice::OversampleLocked(const MixScratch& scratch, int64_t first, uint32_t count, bool wrap,
                             float* planes, size_t stride) const {
  const size_t stageStride = MixScratch::kStageFrames;
  ReadFramesLocked(scratch.stage, stageStride,
                   SourceFrameOf(first) - OversamplingTable()->FramesBefore(),
                   SourceFramesFor(first, count), wrap);
  Oversample(scratch.stage, stageStride, first, count, format.nChannels, planes, stride);
}

void Voice::ReadCopyLocked(const MixScratch& scratch, OversampledCopy& copy, int64_t first,
                           uint32_t count) const {
  const unsigned channels = format.nChannels;
  const size_t stride = MixScratch::kSpanFrames;
  const int64_t length = static_cast<int64_t>(copy.Length());
  // Frames of the copy within reach of the oversampling filter of the
  // buffer's ends sound differently when the play does not loop: there,
  // silence lies beyond the ends.
  const int64_t reach = 2 * int64_t{OversamplingTable()->FramesAfter()};
  const int64_t headEnd = std::min(reach, length);
  const int64_t tailStart = std::max(length - reach, headEnd);
  const int64_t blockFrames = 2 * OversampledCopy::kBlockFrames;
  copy.Follow(memory->Writes());
  float* planes = scratch.oversampled;
  while (count > 0) {
    int64_t at = first;
    uint32_t run;
    if (looping || (at >= headEnd && at < tailStart)) {
      if (looping) at = ((at % length) + length) % length;
      run = static_cast<uint32_t>(std::min<int64_t>(count, (looping ? length : tailStart) - at));
      // Make the blocks the run reads that are not made yet.
      for (int64_t block = at / blockFrames; block * blockFrames < at + run; ++block) {
        const uint32_t index = static_cast<uint32_t>(block);
        if (copy.Ready(index)) continue;
        const int64_t start = block * blockFrames;
        OversampleLocked(scratch, start,
                         static_cast<uint32_t>(std::min(blockFrames, length - start)), true,
                         copy.Plane(0) + start, static_cast<size_t>(length));
        copy.SetReady(index);
      }
      for (unsigned c = 0; c < channels; ++c)
        std::copy_n(copy.Plane(c) + at, run, planes + c * stride);
    } else {
      // Beside the ends of a play that does not loop: made afresh each time.
      const int64_t end = at < headEnd ? headEnd : at + count;
      run = static_cast<uint32_t>(
          std::min<int64_t>({int64_t{count}, end - at, MixScratch::kStageFrames / 2}));
      OversampleLocked(scratch, at, run, false, planes, stride);
    }
    planes += run;
    first += run;
    count -= run;
  }
}

void Voice::CopyRunsLocked(const MixScratch& scratch, uint32_t outputFrames, uint64_t phase) {
  const FilterTable& table = *filter;
  OversampledCopy& copy = *memory->Copy();
  const unsigned channels = format.nChannels;
  // Positions in frames at twice the source's rate.
  const uint64_t doubledStep = step * 2;
  const FilterKernel run = StaysOnTabulatedPhases(table, phase * 2, doubledStep)
                               ? filterKernels.onPhase
                               : filterKernels.interpolating;
  const uint64_t room = MixScratch::kSpanFrames - table.taps - 1;
  uint64_t position = phase * 2;
  float* out = scratch.resampled;
  uint32_t remaining = outputFrames;
  while (remaining > 0) {
    const int64_t cursor = static_cast<int64_t>(position >> kPhaseShift);
    const uint64_t fraction = position & (kPhaseOne - 1);
    const uint32_t count = static_cast<uint32_t>(
        std::min<uint64_t>(remaining, ((room << kPhaseShift) - fraction) / doubledStep + 1));
    const uint64_t last = (fraction + uint64_t{count - 1} * doubledStep) >> kPhaseShift;
    ReadCopyLocked(scratch, copy, cursor - table.FramesBefore(),
                   static_cast<uint32_t>(last) + table.taps);
    run(table, scratch.oversampled, MixScratch::kSpanFrames, out, count, fraction, doubledStep);
    position += uint64_t{count} * doubledStep;
    out += static_cast<size_t>(count) * channels;
    remaining -= count;
  }
}

void Voice::MixRunsLocked(float* accumulator, const MixScratch& scratch, uint32_t outputFrames,
                          uint64_t phase, uint64_t advance) {
  // The same rate on a whole frame is copied exactly; no filter is needed.
  const bool copied = step == kPhaseOne && (phase & (kPhaseOne - 1)) == 0;
  uint32_t mixed = outputFrames;
  if (copied || filter == nullptr || CurrentResampler() == Resampler::kLinear) {
    mixed = InterpolateRunsLocked(scratch.resampled, outputFrames, phase);
    historyInMemory = true;
  } else if (MixesFromCopyLocked()) {
    CopyRunsLocked(scratch, outputFrames, phase);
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
