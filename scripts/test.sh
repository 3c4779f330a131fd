#!/usr/bin/env bash
# Sets up the machine, checks the layering of the includes (and, once the
# release build is there, of its object files' symbols), builds every
# configuration and runs the tests:
# release and AddressSanitizer+UndefinedBehaviorSanitizer (all suites),
# ThreadSanitizer (the threaded suites), a short run of every fuzz target,
# and the 32- and 64-bit Windows DLLs; then clang-tidy's checks on the
# library and the formatting of every C++ file; then the ports, ARM64 (its
# suites under qemu-aarch64) and WebAssembly (its suites under node), and the
# browser studio (its server's rules, its page in headless Chromium).
# KSOUND_PORTS names the ports to run: "arm64 wasm" when unset, none when
# empty (KSOUND_PORTS= bash scripts/test.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
# Without the MPEG conformance streams beside the repository the decoder's
# tests would skip themselves and the run would still pass: refuse instead.
vectors=../shared/vectors
if [ ! -f "$vectors/l3-compl.mp3" ]; then
  echo "FAILED: no MPEG conformance streams in $(realpath -m "$vectors") (NAME.mp3 with NAME.pcm)" >&2
  exit 1
fi
bash scripts/setup.sh
bash scripts/check-layers.sh

jobs=$(nproc)
run_preset() {
  cmake --preset "$1" >/dev/null
  cmake --build --preset "$1" -j "$jobs"
}

run_preset release
bash scripts/check-link-layers.sh build/release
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

# Every fuzz target for about a minute, side by side, each from a copy of its
# seeds (what it finds stays under build/fuzz/runs/). Only the targets are
# built.
fuzz_targets=()
for source in fuzz/*.cpp; do
  name=${source##*/}
  fuzz_targets+=(--target "fuzz_${name%.cpp}")
done
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$jobs" "${fuzz_targets[@]}"
fuzz_runs=build/fuzz/runs
rm -rf "$fuzz_runs"
fuzz_pids=()
for target in build/fuzz/fuzz/fuzz_*; do
  name=${target##*/fuzz_}
  mkdir -p "$fuzz_runs/$name/corpus"
  cp fuzz/corpus/"$name"/* "$fuzz_runs/$name/corpus/"
  lengths=()
  # A session of the API fuzzer takes a few bytes a step: room for its 80
  # steps from the start, not only once libFuzzer's length control has grown.
  if [[ $name == api_sequence ]]; then lengths=(-max_len=1500 -len_control=0); fi
  "$target" -max_total_time=60 -timeout=30 -close_fd_mask=1 -print_final_stats=1 "${lengths[@]}" \
    -artifact_prefix="$fuzz_runs/$name/" "$fuzz_runs/$name/corpus" >"$fuzz_runs/$name/log" 2>&1 &
  fuzz_pids+=("$!:$name")
done
fuzz_failed=0
for entry in "${fuzz_pids[@]}"; do
  if ! wait "${entry%%:*}"; then
    tail -n 60 "$fuzz_runs/${entry#*:}/log" >&2
    echo "FAILED: fuzz target ${entry#*:}" >&2
    fuzz_failed=1
  fi
done
[ "$fuzz_failed" -eq 0 ]

run_preset mingw32
bash scripts/check-dll-exports.sh build/mingw32/ksound.dll
bash scripts/check-windows-sdk.sh build/mingw32
bash scripts/wine-test.sh mingw32

run_preset mingw64
bash scripts/check-dll-exports.sh build/mingw64/ksound.dll
bash scripts/check-windows-sdk.sh build/mingw64
bash scripts/wine-test.sh mingw64
bash scripts/check-format.sh

ports=${KSOUND_PORTS-arm64 wasm}
[ -z "$ports" ] || bash scripts/install-packages.sh ports
for port in $ports; do
  run_preset "$port"
  ctest --preset "$port" -j "$jobs"
done

# The browser studio: its server's rules, then its page in headless Chromium
# over the WebAssembly build's engine, against the release build's
# ksound-play (about 30 s with the builds above done).
bash scripts/test-studio.sh
