#!/usr/bin/env bash
# Whole-process CPU time (user + system) of `ksound-decode FILE /dev/null`
# against `mpg123 -q -s FILE` (its output to /dev/null), in alternating runs
# (which program goes first swaps every run), and the ratio of the medians
# (target at most 0.8). RUNS (default 11) sets the runs of each.
# Usage: bench/whole-process.sh [BUILD_DIR [FILE.mp3 ...]]
# (default build/release and the music streams of its bench/corpus).
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=bench/decoder-bench-args.sh
source bench/decoder-bench-args.sh
runs=${RUNS:-11}

# CPU seconds of one run of the command.
cpu_seconds() {
  local TIMEFORMAT='%3U %3S'
  { time "$@" >/dev/null 2>&1; } 2>&1 | awk '{ printf "%.3f\n", $1 + $2 }'
}
median() { sort -n | awk '{ v[NR] = $1 } END { printf "%.3f", NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

printf '%-28s %10s %10s %7s\n' stream "ours s" "mpg123 s" ratio
total_ours=0
total_theirs=0
for file in "${files[@]}"; do
  ours=()
  theirs=()
  for ((i = 0; i < runs; ++i)); do
    if ((i % 2 == 0)); then
      ours+=("$(cpu_seconds "$decode" "$file" /dev/null)")
      theirs+=("$(cpu_seconds mpg123 -q -s "$file")")
    else
      theirs+=("$(cpu_seconds mpg123 -q -s "$file")")
      ours+=("$(cpu_seconds "$decode" "$file" /dev/null)")
    fi
  done
  a=$(printf '%s\n' "${ours[@]}" | median)
  b=$(printf '%s\n' "${theirs[@]}" | median)
  total_ours=$(awk -v t="$total_ours" -v a="$a" 'BEGIN { print t + a }')
  total_theirs=$(awk -v t="$total_theirs" -v b="$b" 'BEGIN { print t + b }')
  printf '%-28s %10s %10s %7s\n' "$(basename "$file" .mp3)" "$a" "$b" "$(awk -v a="$a" -v b="$b" 'BEGIN { printf "%.2f", a / b }')"
done
printf '%-28s %10s %10s %7s\n' all "$total_ours" "$total_theirs" \
  "$(awk -v a="$total_ours" -v b="$total_theirs" 'BEGIN { printf "%.2f", a / b }')"
