# WebAssembly with Debian's Emscripten (emscripten, node-acorn), threads on.
# The library is compiled with -pthread, so that a program linking it may run
# the music worker on a Web Worker; this build's own programs (the tests and
# ksound-decode) are linked for node, with the host's files (NODERAWFS) and
# main() on a thread of its own, so that it may block while other threads
# run (PROXY_TO_PTHREAD). CTest starts them with node, and the tests start
# ksound-decode the same way (tests/support/tool_command.h).
execute_process(COMMAND em-config EMSCRIPTEN_ROOT
  OUTPUT_VARIABLE KSOUND_EMSCRIPTEN_ROOT OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE _em_config)
if(NOT _em_config EQUAL 0 OR NOT EXISTS "${KSOUND_EMSCRIPTEN_ROOT}/cmake/Modules/Platform/Emscripten.cmake")
  message(FATAL_ERROR "Emscripten not found (Debian: emscripten, installed by scripts/install-packages.sh ports)")
endif()
include("${KSOUND_EMSCRIPTEN_ROOT}/cmake/Modules/Platform/Emscripten.cmake")

# Emscripten's JavaScript optimiser needs acorn, which Debian installs as a
# node module in /usr/share/nodejs: a node from elsewhere is told where.
set(KSOUND_NODE_MODULES /usr/share/nodejs CACHE PATH "Folder of the acorn node module Emscripten uses")
set(ENV{NODE_PATH} "${KSOUND_NODE_MODULES}")
set(CMAKE_C_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env NODE_PATH=${KSOUND_NODE_MODULES})
set(CMAKE_CXX_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env NODE_PATH=${KSOUND_NODE_MODULES})

# pkg-config sees only what is built for WebAssembly, never the host's .pc
# files (whose libraries are the host's).
set(ENV{PKG_CONFIG_LIBDIR} "${EMSCRIPTEN_SYSROOT}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")

# -msimd128: WebAssembly's 128-bit vectors, which the compiler uses for the
# mixer's and the decoder's loops. bench/wasm-simd128.sh under node 20: the
# whole library's render 26.4 -> 10.4 ms per second of mix (x0.39), 60 s of
# MP3 decoded in 0.313 -> 0.280 s (x0.90), the same mix checksum. Every
# engine the studio and node run has it: Chrome 91, Firefox 89, Safari 16.4
# and node 16.4 on. As the _INIT flags seed the cache, a build tree
# configured before this line keeps its old flags: configure it afresh
# (cmake --preset wasm --fresh).
set(CMAKE_C_FLAGS_INIT "-pthread -msimd128")
set(CMAKE_CXX_FLAGS_INIT "-pthread -msimd128")
# Memory grows as a test needs it (with threads, JavaScript's views of the
# heap then check for growth at each access: only our own code is JavaScript-
# free, so the cost falls on the file calls, not on decoding or mixing).
# node_streams.js gives the standard streams their host's behaviour.
set(CMAKE_EXE_LINKER_FLAGS_INIT
  "-pthread -sPROXY_TO_PTHREAD=1 -sEXIT_RUNTIME=1 -sNODERAWFS=1 -sALLOW_MEMORY_GROWTH=1 -sMAXIMUM_MEMORY=2GB -Wno-pthreads-mem-growth --js-library=${CMAKE_CURRENT_LIST_DIR}/node_streams.js -sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=ksound_mark_terminals")

# node 18 and later would fetch the .wasm file by URL, which Emscripten
# 3.1.6 does not expect; without fetch it reads the file.
find_program(KSOUND_NODE NAMES node nodejs REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${KSOUND_NODE} --no-experimental-fetch)
