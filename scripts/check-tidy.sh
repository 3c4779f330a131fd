#!/usr/bin/env bash
# Runs the checks of .clang-tidy over every source of the library and the
# tools, with the compile commands of a build folder (default: build/release);
# fails on any finding.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
if [[ ! -f "$build/compile_commands.json" ]]; then
  echo "tidy: no $build/compile_commands.json (configure that build first)" >&2
  exit 2
fi
mapfile -t sources < <(git ls-files -- 'core/*.cpp' 'shell/*.cpp' 'effects/*.cpp' 'music/*.cpp' \
  'control/*.cpp' 'mp3/*.cpp' 'host/*.cpp' 'platform/*.cpp' 'tools/*.cpp' | grep -v '^mp3/gen/')
report=$(run-clang-tidy -quiet -p "$build" -j "${JOBS:-$(nproc)}" "${sources[@]}" 2>/dev/null |
  sed 's/\x1b\[[0-9;]*m//g' | grep -E '(warning|error):' | sort -u || true)
if [[ -n "$report" ]]; then
  echo "$report"
  echo "tidy: findings in the library or the tools (.clang-tidy lists the checks)"
  exit 1
fi
echo "tidy: ${#sources[@]} sources of the library and the tools clean"
