# 32-bit Windows with the MinGW-w64 cross compiler of Debian (g++-mingw-w64-i686).
set(CMAKE_SYSTEM_PROCESSOR i686)
set(KSOUND_MINGW_TRIPLE i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-cross.cmake)
# Every machine the game runs on has SSE2; using it for all float arithmetic
# (not the x87 stack) also makes the decoder round exactly as the portable build.
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")
