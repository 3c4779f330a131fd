#!/usr/bin/env bash
# Checks the layers of scripts/layers.txt where the includes cannot: at link
# time. A header of a low folder may declare what only a higher folder
# defines, and every include is then allowed while the call still reaches
# upwards. So for each object file of the library in a build (every folder
# below the tools), each symbol it leaves undefined that an object of another
# folder defines must come from a folder it may use: a lower layer, or its
# own layer where "also" names it. Symbols no object of the library defines
# (the standard library's, the system's) are not ours to place.
# Then it shows, on a scratch tree of compiled objects, that it refuses
# planted upward and sideways calls and passes allowed ones.
#   bash scripts/check-link-layers.sh [BUILD]       the repository's build
#                                                   (default build/release)
#   bash scripts/check-link-layers.sh --tree ROOT BUILD    another tree
set -euo pipefail
script=$(realpath "$0")
self_test=1
if [[ "${1:-}" == "--tree" ]]; then
  root=$(realpath "$2")
  build=$(realpath "$3")
  self_test=0
else
  root=$(realpath "$(dirname "$0")/..")
  build=$(realpath "${1:-$root/build/release}")
fi
cd "$root"
table=scripts/layers.txt
source "$(dirname "$script")/layers-table.sh"
load_layers "$table"
top=${layer_of[tools]}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The objects of the library and the folder of each: an object of CMake's
# BUILD/DIR/CMakeFiles/TARGET.dir/PATH.o was compiled from DIR/PATH.
objects=()
: >"$work/rows"
while IFS= read -r object; do
  relative=${object#"$build"/}
  if [[ "$relative" == CMakeFiles/* ]]; then
    source_file=${relative#CMakeFiles/*.dir/}
  else
    source_file=${relative%%/CMakeFiles/*}/${relative#*/CMakeFiles/*.dir/}
  fi
  source_file=${source_file%.o}
  [[ -f "$source_file" ]] || continue
  row=$(owner "$source_file")
  [[ -n "$row" ]] && (( ${layer_of[$row]} < top )) || continue
  objects+=("$object")
  printf '%s %s %s\n' "$object" "$row" "$source_file" >>"$work/rows"
done < <(find "$build" -name '*.o' -path '*/CMakeFiles/*.dir/*' | sort)
if (( ${#objects[@]} == 0 )); then
  echo "link layers: no object files of the library under $build (build it first)" >&2
  exit 1
fi

# Each row's layer and the rows its "also" names, for the rule of may_use.
for row in "${folders[@]}"; do
  printf '%s %s %s\n' "$row" "${layer_of[$row]}" "${also_of[$row]}"
done >"$work/table"

# Strong definitions only: an inline function or template that several
# folders instantiate (weak, V or W) belongs to the header that holds it,
# which the include check places.
nm -P -A --defined-only "${objects[@]}" 2>/dev/null |
  awk '$3 ~ /^[TDBRGS]$/ { sub(/:$/, "", $1); print $1, $2 }' >"$work/defined"
nm -P -A -u "${objects[@]}" 2>/dev/null |
  awk '$3 == "U" { sub(/:$/, "", $1); print $1, $2 }' >"$work/undefined"

awk '
  FILENAME == ARGV[1] { layer[$1] = $2; for (i = 3; i <= NF; ++i) also[$1, $i] = 1; next }
  FILENAME == ARGV[2] { row[$1] = $2; source[$1] = $3; next }
  FILENAME == ARGV[3] {
    r = row[$1]
    if (!((r, $2) in definedIn)) { definedIn[r, $2] = 1; definers[$2] = definers[$2] " " r }
    next
  }
  function mayUse(from, to) {
    return from == to || layer[to] < layer[from] || (layer[to] == layer[from] && (from, to) in also)
  }
  {
    if (!($2 in definers)) next
    from = row[$1]
    n = split(definers[$2], rows, " ")
    allowed = 0
    for (i = 1; i <= n; ++i) if (mayUse(from, rows[i])) allowed = 1
    if (allowed || seen[source[$1], $2]++) next
    print source[$1] "\t" from "\t" layer[from] "\t" $2 "\t" substr(definers[$2], 2)
  }
' "$work/table" "$work/rows" "$work/defined" "$work/undefined" >"$work/against"

if [[ -s "$work/against" ]]; then
  while IFS=$'\t' read -r file from layer symbol definers; do
    name=$(c++filt <<<"$symbol")
    places=""
    for definer in $definers; do places+="${places:+, }$definer (layer ${layer_of[$definer]})"; done
    echo "$file: $from (layer $layer) uses $name, defined in $places"
  done <"$work/against"
  echo "link layers: $(wc -l <"$work/against") use(s) of symbols against the table"
  exit 1
fi
echo "link layers: ${#objects[@]} object files of the library, every symbol they use from another" \
  "folder defined in one they may use"
(( self_test )) || exit 0

# The check must be able to fail: a scratch tree with this table, whose
# objects call upwards and sideways, beside calls that are allowed.
scratch="$work/tree"
mkdir -p "$scratch/scripts"
cp "$table" "$scratch/scripts/"
planted=(
  # A core header declares what shell defines: the include is allowed, the call is not.
  'core/current.cpp:int ShellFiles(); int CurrentFiles() { return ShellFiles(); }'
  'shell/sound_shell.cpp:int ShellFiles() { return 1; } int CoreHelper(); int Run() { return CoreHelper(); }'
  'core/helper.cpp:int CoreHelper() { return 2; }'
  'music/across.cpp:int EffectsRead(); int MusicRead() { return EffectsRead(); }'
  'effects/reader.cpp:int EffectsRead() { return 3; }'
  'control/allowed.cpp:int MusicRead(); int ControlStep() { return MusicRead(); }'
  'platform/portable/kernel/clock.cpp:int BufferCount(); int Tick() { return BufferCount(); }'
  'platform/portable/dsound/buffer.cpp:int BufferCount() { return 4; }'
)
refused=(core/current.cpp music/across.cpp platform/portable/kernel/clock.cpp)
for case in "${planted[@]}"; do
  file=${case%%:*}
  mkdir -p "$scratch/$(dirname "$file")" "$scratch/build/$(dirname "$file")/CMakeFiles/part.dir"
  printf 'namespace ksound {\n%s\n}\n' "${case#*:}" >"$scratch/$file"
  "${CXX:-c++}" -c "$scratch/$file" -o "$scratch/build/$(dirname "$file")/CMakeFiles/part.dir/$(basename "$file").o"
done
bash "$script" --tree "$scratch" "$scratch/build" >"$work/report" 2>&1 && {
  cat "$work/report"
  echo "link layers: the check passed a tree with planted upward calls"
  exit 1
}
for case in "${planted[@]}"; do
  file=${case%%:*}
  reported=0
  grep -q "^$file:" "$work/report" && reported=1
  expected=0
  [[ " ${refused[*]} " == *" $file "* ]] && expected=1
  if (( reported != expected )); then
    cat "$work/report"
    echo "link layers: the check is wrong about $file (reported: $reported)"
    exit 1
  fi
done
echo "link layers: and it refuses the ${#refused[@]} planted calls of a scratch tree"
