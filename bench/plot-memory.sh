#!/usr/bin/env bash
# Peak resident memory and wall time of `ksound-play --scene S --plot P` for
# the demo's scene at lengths of 3 s, 1 min and 10 min (the demo's walk, then
# the listener standing in the area), against the bound of 32 MB the plot
# keeps: the level heard is worked out from the render a piece at a time.
# Usage: bench/plot-memory.sh [BUILD_DIR] (default build/release, with its
# demo built).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
play="$build/tools/ksound-play/ksound-play"
demo="$build/demo"
if [[ ! -x "$play" || ! -f "$demo/demo.scene" ]]; then
  echo "plot-memory: build ksound-play and the demo in $build first" >&2
  exit 2
fi
if [[ ! -x /usr/bin/time ]]; then
  echo "plot-memory: needs /usr/bin/time (Debian's time package)" >&2
  exit 2
fi
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cp "$demo"/*.mp3 "$demo"/*.wav "$scratch"/

printf '%-10s %12s %10s\n' scene "peak MB" "seconds"
for seconds in 3 60 600; do
  sed "s/^duration .*/duration $seconds/" "$demo/demo.scene" >"$scratch/scene-$seconds.scene"
  report=$( { /usr/bin/time -f '%M %e' "$play" --scene "$scratch/scene-$seconds.scene" \
    --plot "$scratch/plot-$seconds.svg" >/dev/null; } 2>&1 | tail -n 1)
  read -r kilobytes wall <<<"$report"
  printf '%-10s %12.1f %10s\n' "$seconds s" "$(awk -v k="$kilobytes" 'BEGIN { print k / 1024 }')" "$wall"
done
