# What both Windows toolchain files share: Debian's MinGW-w64 cross compilers
# (posix threads) for the target triple the including file names in
# KSOUND_MINGW_TRIPLE, and their sysroot for libraries and headers.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_C_COMPILER ${KSOUND_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KSOUND_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${KSOUND_MINGW_TRIPLE}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${KSOUND_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
