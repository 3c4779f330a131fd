#!/usr/bin/env bash
# Prints the C++ files that clang-format keeps: every .cpp and .h of the
# repository that git knows of or would add, less the tables laid out by
# hand or by their generator.
set -euo pipefail
cd "$(dirname "$0")/.."
keep_layout=(
  mp3/huffman_tables.cpp        # written by mp3/gen/huffman_gen.cpp
  mp3/gen/huffman_code_tables.h # the standard's code tables, row by row
  mp3/synthesis_window.h        # the synthesis window, eight values a row
)
git ls-files --cached --others --exclude-standard -- '*.cpp' '*.h' | sort -u |
  while IFS= read -r file; do
    [[ -f "$file" ]] || continue
    [[ " ${keep_layout[*]} " == *" $file "* ]] && continue
    echo "$file"
  done
