# 64-bit Windows with the MinGW-w64 cross compiler of Debian (g++-mingw-w64-x86-64).
# SSE2 arithmetic is the x86-64 default, so the decoder rounds as on the
# portable build without further flags.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(KSOUND_MINGW_TRIPLE x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-cross.cmake)
