#!/usr/bin/env bash
# Prints the layer table (scripts/layers.txt) and checks every #include of
# the repository's C++ files against it; exits non-zero on any include that
# reaches a layer above its file's, or across its own layer where the table
# does not allow it, or, written "...", names no file of the repository.
# An #include <...> counts wherever it names a file of the repository, as the
# compiler finds it there too; the others are the system's.
# Then it shows that it refuses planted upward includes, both ways written.
#   bash scripts/check-layers.sh          the repository
#   bash scripts/check-layers.sh ROOT     another tree with scripts/layers.txt
set -euo pipefail
script=$(realpath "$0")
if [[ $# -gt 0 ]]; then
  cd "$1"
else
  cd "$(dirname "$0")/.."
fi
table=scripts/layers.txt
[[ $# -gt 0 ]] || { cat "$table"; echo; }

source "$(dirname "$script")/layers-table.sh"
load_layers "$table"

# Where the build looks for an include, after the including file's own
# folder for a quoted one: the root, the public headers (the library's and
# the host's), the suites' and ksound-play's folders, the plot's, and the
# folders the tools share.
search_roots=(. include host/include tests tools/ksound-play tools/plot tools/common tools/player_decode)

# The C++ files to check: those git knows of, or every one outside a build.
source_files() {
  if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git ls-files --cached --others --exclude-standard -- '*.cpp' '*.h' '*.hpp' '*.inc' | sort -u
  else
    find . -path ./build -prune -o -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.hpp' -o -name '*.inc' \) \
      -printf '%P\n' | sort
  fi
}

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
  while IFS=: read -r line quote name; do
    roots=("${search_roots[@]}")
    [[ "$quote" == '"' ]] && roots=("$(dirname "$file")" "${roots[@]}")
    resolved=""
    for root in "${roots[@]}"; do
      if [[ -f "$root/$name" ]]; then
        resolved=$(realpath -m --relative-to=. "$root/$name")
        break
      fi
    done
    if [[ -z "$resolved" ]]; then
      [[ "$quote" == '<' ]] && continue
      echo "$file:$line: \"$name\" is no file of the repository"
      failures=$((failures + 1))
      continue
    fi
    checked=$((checked + 1))
    to=$(owner "$resolved")
    if [[ -z "$to" ]]; then
      echo "$file:$line: \"$name\" is in no folder of $table"
      failures=$((failures + 1))
      continue
    fi
    may_use "$from" "$to" && continue
    echo "$file:$line: $from (layer ${layer_of[$from]}) may not include $resolved ($to, layer ${layer_of[$to]})"
    failures=$((failures + 1))
  done < <(grep -n '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]' "$file" |
             sed 's/^\([0-9]*\):[^<"]*\([<"]\)\([^>"]*\)[>"].*/\1:\2:\3/')
done < <(source_files)

if (( failures > 0 )); then
  echo "layers: $failures include(s) against the table above"
  exit 1
fi
echo "layers: $checked includes, all in the order of the table above"
[[ $# -eq 0 ]] || exit 0

# The check must be able to fail: a scratch tree with this table, in which
# each planted include reaches upwards (or across a layer) and must be
# reported, beside includes that are allowed.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch"/{scripts,include/ksound,mp3,shell,music,effects,control,tools,tests/support}
cp "$table" "$scratch/scripts/"
touch "$scratch"/include/ksound/sound.h "$scratch"/shell/sound_shell.h "$scratch"/music/kmusic.h \
  "$scratch"/effects/wav_sound.h "$scratch"/tests/support/wav_builder.h "$scratch"/mp3/frame_header.h
printf '#include <ksound/sound.h>\n#include <cstdio>\n#include "frame_header.h"\n' >"$scratch/mp3/allowed.cpp"
printf '#include "music/kmusic.h"\n#include "mp3/frame_header.h"\n' >"$scratch/control/allowed.cpp"
planted=(
  'mp3/quoted.cpp:#include "shell/sound_shell.h"'
  'mp3/angled.cpp:#include <shell/sound_shell.h>'
  'tools/angled.cpp:  #  include <tests/support/wav_builder.h>'
  'music/across.cpp:#include "effects/wav_sound.h"'
  'effects/missing.cpp:#include "effects/no_such_file.h"'
)
for case in "${planted[@]}"; do
  printf '%s\n' "${case#*:}" >"$scratch/${case%%:*}"
done
bash "$script" "$scratch" >"$scratch/report" 2>&1 && {
  cat "$scratch/report"
  echo "layers: the check passed a tree with planted upward includes"
  exit 1
}
for case in "${planted[@]}" mp3/allowed.cpp control/allowed.cpp; do
  reported=0
  grep -q "^${case%%:*}:" "$scratch/report" && reported=1
  expected=1
  [[ "$case" == *allowed.cpp ]] && expected=0
  if (( reported != expected )); then
    cat "$scratch/report"
    echo "layers: the check is wrong about ${case%%:*} (reported: $reported)"
    exit 1
  fi
done
echo "layers: and it refuses the ${#planted[@]} planted includes of a scratch tree"
