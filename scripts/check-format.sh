#!/usr/bin/env bash
# Fails, listing them, when any C++ file of the repository (scripts/format-files.sh)
# differs from what clang-format writes for it under .clang-format.
# scripts/format.sh rewrites them.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(bash scripts/format-files.sh)
mapfile -t unformatted < <(
  clang-format --dry-run "${files[@]}" 2>&1 |
    sed -n 's/^\([^:]*\):[0-9]*:[0-9]*: \(warning\|error\): code should be clang-formatted.*/\1/p' |
    sort -u)
if (( ${#unformatted[@]} > 0 )); then
  printf '%s\n' "${unformatted[@]}"
  echo "format: ${#unformatted[@]} of ${#files[@]} files differ from .clang-format (bash scripts/format.sh rewrites them)"
  exit 1
fi
echo "format: ${#files[@]} files as .clang-format writes them"
