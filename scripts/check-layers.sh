#!/usr/bin/env bash
# Prints the layer table (scripts/layers.txt) and checks every #include "..."
# of the repository's C++ files against it; exits non-zero on any include
# that reaches a layer above its file's, or across its own layer where the
# table does not allow it, or that names no file of the repository.
set -euo pipefail
cd "$(dirname "$0")/.."
table=scripts/layers.txt
cat "$table"
echo

declare -A layer_of also_of
folders=()
while IFS='|' read -r _ layer folder also _; do
  layer="${layer//[[:space:]]/}"
  folder="${folder//[[:space:]]/}"
  [[ "$layer" =~ ^[0-9]+$ ]] || continue
  layer_of[$folder]=$layer
  also_of[$folder]="$(echo $also)"
  folders+=("$folder")
done <"$table"

# The row of the table that holds PATH: the longest that matches it.
owner() {
  local path=$1 best=""
  for folder in "${folders[@]}"; do
    # A row with a * is a pattern of file names, any other a folder.
    # shellcheck disable=SC2053
    if [[ ( "$folder" == *"*"* && "$path" == $folder ) || "$path" == "$folder"/* ]] &&
       (( ${#folder} > ${#best} )); then
      best=$folder
    fi
  done
  echo "$best"
}

# Where the build looks for a quoted include, after the including file's own
# folder: the root, the public headers (the library's and the host's), the
# suites' and ksound-play's folders, and the folders the tools share.
search_roots=(. include host/include tests tools/ksound-play tools/common tools/player_decode)

failures=0
checked=0
while IFS= read -r file; do
  [[ -f "$file" ]] || continue
  from=$(owner "$file")
  if [[ -z "$from" ]]; then
    echo "$file: in no folder of $table"
    failures=$((failures + 1))
    continue
  fi
  while IFS=: read -r line name; do
    checked=$((checked + 1))
    resolved=""
    for root in "$(dirname "$file")" "${search_roots[@]}"; do
      if [[ -f "$root/$name" ]]; then
        resolved=$(realpath -m --relative-to=. "$root/$name")
        break
      fi
    done
    if [[ -z "$resolved" ]]; then
      echo "$file:$line: \"$name\" is no file of the repository"
      failures=$((failures + 1))
      continue
    fi
    to=$(owner "$resolved")
    if [[ -z "$to" || "$to" == "$from" ]]; then
      [[ -n "$to" ]] && continue
      echo "$file:$line: \"$name\" is in no folder of $table"
      failures=$((failures + 1))
      continue
    fi
    if (( ${layer_of[$to]} < ${layer_of[$from]} )); then
      continue
    fi
    if (( ${layer_of[$to]} == ${layer_of[$from]} )) && [[ " ${also_of[$from]} " == *" $to "* ]]; then
      continue
    fi
    echo "$file:$line: $from (layer ${layer_of[$from]}) may not include $resolved ($to, layer ${layer_of[$to]})"
    failures=$((failures + 1))
  done < <(grep -n '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file" |
             sed 's/^\([0-9]*\):[^"]*"\([^"]*\)".*/\1:\2/')
done < <(git ls-files --cached --others --exclude-standard -- '*.cpp' '*.h' '*.hpp' '*.inc' | sort -u)

if (( failures > 0 )); then
  echo "layers: $failures include(s) against the table above"
  exit 1
fi
echo "layers: $checked includes, all in the order of the table above"
