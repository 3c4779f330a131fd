# 64-bit Windows with the MinGW-w64 cross compiler of Debian (g++-mingw-w64-x86-64).
# SSE2 arithmetic is the x86-64 default, so the decoder rounds as on the
# portable build without further flags.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(KSOUND_MINGW_TRIPLE x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-cross.cmake)
# 64-bit Windows guarantees only 16-byte stack alignment and GCC does not
# realign frames there, so an aligned spill of a 32-byte AVX register could
# fault in the decoder's AVX2 kernels; the assembler writes every aligned
# vector move as an unaligned one, which costs nothing on aligned data.
set(CMAKE_C_FLAGS_INIT "-Wa,-muse-unaligned-vector-move")
set(CMAKE_CXX_FLAGS_INIT "-Wa,-muse-unaligned-vector-move")
