// The decoder's arithmetic kernels come in variants for different x86
// instruction sets. Setup picks one set per stream from the processor's
// features; the environment variable KSOUND_MP3_DSP ("portable", "avx2")
// forces a set, so that tests and the Windows run check each of them. The
// portable set is built for the compiler's baseline target (plain x86-64 or
// SSE2 on the 32-bit DLL, anything elsewhere); the others are compiled with
// per-function target attributes into the same binary and only run where
// the processor has them.
//
// Every set computes the same stages with the same formulas; they differ
// only in the order of the single-precision additions and in fused
// multiply-adds, so their PCM differs by at most 1 in rare samples.
#pragma once

#include <cstdint>

#include "mp3/decoder_tables.h"
#include "mp3/requantise.h"
#include "mp3/spectrum_cell.h"

// The AVX2 set exists on x86 builds by GCC or Clang.
#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
#define KSOUND_X86_KERNELS 1
#else
#define KSOUND_X86_KERNELS 0
#endif

namespace ksound {

enum class DspPath : int32_t {
  kPortable = 0,
  kAvx2 = 1,  // AVX2 and FMA
};
constexpr int kDspPathCount = 2;

struct DspKernels {
  DspPath path;
  // One granule of one channel through the polyphase synthesis (synthesis.h).
  void (*synthesizeMono)(SynthesisState& state, const float* hybridOutput, int16_t* destination);
  void (*synthesizeStereo)(SynthesisState& state, const float* hybridOutput, int16_t* destination,
                           int channel);
  // The hybrid filter bank of one channel and its frequency inversion:
  // HybridTransform, then InvertOddSubbands (hybrid_filter.h).
  int32_t (*hybridTransform)(const DecoderTables& tables, SpectrumCell* current,
                             const SpectrumCell* previous, int32_t blockType, int32_t longEnd,
                             int32_t lineCount, int32_t previousLineCount, int32_t usedSubbands,
                             float* hybridOutput, int32_t mixedBlockFlag);
  // Requantisation of one granule and channel (RequantiseChannel,
  // requantise.h).
  void (*requantise)(const GranuleInfo& info, const int32_t* factors, const int32_t* bandWidths,
                     const uint8_t* longBandOfLine, int32_t mixedLongBands,
                     const RequantTables& tables, float* scratch, SpectrumCell* cells,
                     int32_t& lines, RequantInfo& result);
  // The alias reduction of one channel's first n sub-band boundaries
  // (Antialias, hybrid_filter.h).
  void (*antialias)(SpectrumCell* cells, int32_t n, const DecoderTables& tables);
};

// "portable", "avx2": the names KSOUND_MP3_DSP takes.
const char* DspPathName(DspPath path);
// True when this binary has the set and the processor can run it.
bool DspPathSupported(DspPath path);
// The kernels of a supported path; the portable ones for any other.
const DspKernels& DspKernelsFor(DspPath path);
// The path Setup installs: the one KSOUND_MP3_DSP names when it is
// supported, else the fastest supported one.
DspPath ChooseDspPath();

}  // namespace ksound
