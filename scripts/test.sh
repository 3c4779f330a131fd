#!/usr/bin/env bash
# Sets up the machine, checks the layering of the includes, builds every
# configuration and runs the tests:
# release and AddressSanitizer+UndefinedBehaviorSanitizer (all suites),
# ThreadSanitizer (the threaded suites), and the 32-bit Windows DLL; then
# clang-tidy's checks on the library and the formatting of every C++ file.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/check-layers.sh

jobs=$(nproc)
run_preset() {
  cmake --preset "$1" >/dev/null
  cmake --build --preset "$1" -j "$jobs"
}

run_preset release
ctest --preset release -j "$jobs"
JOBS=$jobs bash scripts/check-tidy.sh build/release
# Installs the release build, builds the examples against it and runs them.
bash scripts/check-install.sh build/release

run_preset asan
ctest --preset asan -j "$jobs"

# ThreadSanitizer runs only the suites labelled "threads" (tests/CMakeLists.txt),
# so only they are built.
cmake --preset tsan >/dev/null
cmake --build --preset tsan -j "$jobs" --target ksound_threaded_tests
ctest --preset tsan -j "$jobs"

run_preset mingw32
bash scripts/check-dll-exports.sh build/mingw32/ksound.dll
bash scripts/check-windows-sdk.sh build/mingw32
bash scripts/wine-test.sh
bash scripts/check-format.sh
