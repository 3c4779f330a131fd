#!/usr/bin/env bash
# How much of the library a fuzz target's corpus reaches, by clang's source
# coverage: builds the target once more with coverage mapping (no
# sanitizers, in build/fuzz-coverage), runs every input of the corpus once,
# and prints the line and region counts of the library's folders, file by
# file and in all.
#   bash scripts/fuzz-coverage.sh [TARGET [CORPUS...]]
# TARGET defaults to api_sequence, CORPUS to fuzz/corpus/TARGET; a fuzzing
# run's corpus (build/fuzz/runs/TARGET/corpus) gives its reach.
set -euo pipefail
cd "$(dirname "$0")/.."
target=${1:-api_sequence}
shift || true
corpora=("$@")
if (( ${#corpora[@]} == 0 )); then corpora=("fuzz/corpus/$target"); fi
build=build/fuzz-coverage
flags="-fprofile-instr-generate -fcoverage-mapping"
cmake --preset fuzz -B "$build" -DKSOUND_SANITIZE= \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" >/dev/null
cmake --build "$build" -j "${JOBS:-6}" --target "fuzz_$target" >/dev/null
profiles=$(mktemp -d)
trap 'rm -rf "$profiles"' EXIT
LLVM_PROFILE_FILE="$profiles/%p.profraw" KSOUND_OUTPUT=manual \
  "$build/fuzz/fuzz_$target" -runs=0 -close_fd_mask=3 "${corpora[@]}" >/dev/null 2>&1
llvm-profdata merge -sparse "$profiles"/*.profraw -o "$profiles/merged.profdata"
llvm-cov report "$build/fuzz/fuzz_$target" -instr-profile="$profiles/merged.profdata" \
  core shell effects music control mp3 platform
