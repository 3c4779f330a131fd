#!/usr/bin/env bash
# Instructions per output sample, ksound-decode against mpg123, counted by
# callgrind over the whole process (start-up included, a few hundred
# thousand instructions: nothing against the millions of samples of the
# corpus streams). Columns: our decoder with the kernels Setup chooses, with
# the portable kernels, mpg123 with its best decoder for the processor as
# valgrind presents it, mpg123 --cpu generic (its plain C decoder), and the
# ratio ours / mpg123 (target at most 1).
# Usage: bench/callgrind-per-sample.sh [BUILD_DIR [FILE.mp3 ...]]
# (default build/release and the music streams of its bench/corpus).
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=bench/decoder-bench-args.sh
source bench/decoder-bench-args.sh
for tool in valgrind mpg123 "$decode"; do
  command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 1; }
done

# Instructions of one run of the command.
instructions() {
  valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 >/dev/null |
    sed -n 's/.*I *refs: *//p' | tr -d ','
}
per_sample() { awk -v n="$1" -v s="$2" 'BEGIN { printf "%.1f", n / s }'; }

printf '%-28s %10s %9s %9s %9s %9s %7s\n' stream samples ours portable mpg123 generic ratio
for file in "${files[@]}"; do
  samples=$(( $(mpg123 -q -s "$file" | wc -c) / 2 ))
  ours_samples=$(( $("$decode" "$file" /dev/null 2>&1 | sed -n 's/.* \([0-9]*\) bytes of PCM.*/\1/p') / 2 ))
  ours=$(instructions "$decode" "$file" /dev/null)
  portable=$(KSOUND_MP3_DSP=portable instructions "$decode" "$file" /dev/null)
  theirs=$(instructions mpg123 -q -s "$file")
  generic=$(instructions mpg123 --cpu generic -q -s "$file")
  printf '%-28s %10d %9s %9s %9s %9s %7s\n' "$(basename "$file" .mp3)" "$samples" \
    "$(per_sample "$ours" "$ours_samples")" "$(per_sample "$portable" "$ours_samples")" \
    "$(per_sample "$theirs" "$samples")" "$(per_sample "$generic" "$samples")" \
    "$(awk -v a="$ours" -v b="$ours_samples" -v c="$theirs" -v d="$samples" 'BEGIN { printf "%.2f", (a / b) / (c / d) }')"
done
