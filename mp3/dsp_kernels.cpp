/*
 * Selects the set of kernels a decoder calls through. Each set is a constant table of function
 * pointers; ChooseDspPath picks a path from the environment or the processor's features, and
 * DspKernelsFor turns a path into its table. Both rely on DspPathSupported, so the AVX2 table is
 * not handed out where its instructions would fault.
 */
#include "mp3/dsp_kernels.h"

#include <cstdlib>
#include <cstring>

#include "mp3/hybrid_filter.h"
#include "mp3/synthesis.h"

namespace ksound {

namespace {

int32_t PortableFilterBank(const DecoderTables& tables, SpectrumCell* current,
                           const SpectrumCell* previous, int32_t blockType, int32_t longEnd,
                           int32_t lineCount, int32_t previousLineCount, int32_t usedSubbands,
                           float* hybridOutput, int32_t mixedBlockFlag) {
  const int32_t lines =
      HybridTransform(tables, current, previous, blockType, longEnd, lineCount, previousLineCount,
                      usedSubbands, hybridOutput, mixedBlockFlag);
  // The table's slot covers both steps, so the inversion is joined on here, limited to the lines
  // the transform reports.
  InvertOddSubbands(hybridOutput, lines);
  return lines;
}

const DspKernels kPortable = {DspPath::kPortable, SynthesizeGranuleMono, SynthesizeGranuleStereo,
                              PortableFilterBank, RequantiseChannel,     Antialias};

#if KSOUND_X86_KERNELS
const DspKernels kAvx2 = {
    DspPath::kAvx2,      SynthesizeGranuleMonoAvx2, SynthesizeGranuleStereoAvx2,
    HybridTransformAvx2, RequantiseChannelAvx2,     AntialiasAvx2};

bool ProcessorHasAvx2() {
  __builtin_cpu_init();
  // The run-time library's tests include whether the system saves the wide
  // registers.
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
}
#endif

}  // namespace

bool DspPathSupported(DspPath path) {
  switch (path) {
    case DspPath::kPortable:
      return true;
    case DspPath::kAvx2:
#if KSOUND_X86_KERNELS
      return ProcessorHasAvx2();
#else
      return false;
#endif
  }
  return false;
}

const DspKernels& DspKernelsFor(DspPath path) {
#if KSOUND_X86_KERNELS
  // An unsupported request quietly yields the portable set; the table's path field tells which one
  // was given.
  if (path == DspPath::kAvx2 && DspPathSupported(path)) return kAvx2;
#endif
  (void)path;
  return kPortable;
}

const char* DspPathName(DspPath path) { return path == DspPath::kAvx2 ? "avx2" : "portable"; }

DspPath ChooseDspPath() {
  const char* forced = std::getenv("KSOUND_MP3_DSP");
  if (forced != nullptr) {
    for (int i = 0; i < kDspPathCount; ++i) {
      const DspPath path = static_cast<DspPath>(i);
      // The match is exact and case-sensitive. An unknown name, or "avx2" without processor
      // support, falls through to the automatic choice.
      if (std::strcmp(forced, DspPathName(path)) == 0 && DspPathSupported(path)) return path;
    }
  }
  return DspPathSupported(DspPath::kAvx2) ? DspPath::kAvx2 : DspPath::kPortable;
}

}  // namespace ksound
