#!/usr/bin/env bash
# Rewrites the named C++ files, or every one of the repository
# (scripts/format-files.sh), as .clang-format says.
set -euo pipefail
cd "$(dirname "$0")/.."
if (( $# > 0 )); then
  files=("$@")
else
  mapfile -t files < <(bash scripts/format-files.sh)
fi
clang-format -i "${files[@]}"
