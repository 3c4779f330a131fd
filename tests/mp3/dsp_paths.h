// The decoder's kernel sets as test parameters: every suite that decodes runs
// once per set, and a set the processor cannot run is skipped, saying so.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "mp3/dsp_kernels.h"

namespace ksound {

namespace dsp_paths {

inline std::vector<DspPath> All() {
  std::vector<DspPath> paths;
  for (int i = 0; i < kDspPathCount; ++i) paths.push_back(static_cast<DspPath>(i));
  return paths;
}

}  // namespace dsp_paths

#define SKIP_UNSUPPORTED_DSP_PATH(path)                                                \
  do {                                                                                 \
    if (!DspPathSupported(path))                                                       \
      GTEST_SKIP() << DspPathName(path) << " kernels: this processor cannot run them"; \
  } while (0)

}  // namespace ksound
