# ARM64 Linux with Debian's cross compiler (g++-aarch64-linux-gnu), its
# libraries from Debian's arm64 multiarch packages, and its programs run
# under qemu's user-mode emulator (qemu-user): CTest starts every test
# through CMAKE_CROSSCOMPILING_EMULATOR, and the tests start the tools the
# same way (tests/support/tool_command.h).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(KSOUND_TARGET_TRIPLE aarch64-linux-gnu)
set(CMAKE_C_COMPILER ${KSOUND_TARGET_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${KSOUND_TARGET_TRIPLE}-g++)

# Debian keeps the arm64 libraries in /usr/lib/aarch64-linux-gnu and their
# headers, other than the few that differ per architecture, in /usr/include:
# the search stays in /usr with only the arm64 library folder, so that no
# amd64 library is ever picked up.
set(CMAKE_LIBRARY_ARCHITECTURE ${KSOUND_TARGET_TRIPLE})
set(CMAKE_FIND_ROOT_PATH /usr/${KSOUND_TARGET_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
set(CMAKE_IGNORE_PATH /usr/lib/x86_64-linux-gnu /usr/lib/x86_64-linux-gnu/cmake)
# pkg-config reads the arm64 .pc files only.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/${KSOUND_TARGET_TRIPLE}/pkgconfig:/usr/share/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")

# The programs run on Debian's arm64 C library (libc6:arm64, whose loader
# /lib/ld-linux-aarch64.so.1 qemu finds in the host's root), not on the cross
# compiler's copy in /usr/aarch64-linux-gnu: under qemu 7.2 that older build
# (2.36-8) spins for ever in the pthread_create after a thread has ended.
find_program(KSOUND_QEMU_AARCH64 qemu-aarch64 REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${KSOUND_QEMU_AARCH64})
