#!/usr/bin/env bash
# What -msimd128 (WebAssembly's 128-bit vectors) buys under node: the
# WebAssembly build made twice, without and with it, and in each the
# decoder (ksound-decode on 60 s of 44.1 kHz stereo music to /dev/null) and
# the whole library (bench_pull_render: music, effects and mixing at the pull
# output's rate) timed in turns, so that the machine's changing speed falls
# on both alike. Prints the median of each and the ratio; the checksums show
# whether the two builds mix the same frames.
# Usage: bench/wasm-simd128.sh [ROUNDS]   (build trees in build/wasm-simd128-bench)
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-5}
work=build/wasm-simd128-bench
mkdir -p "$work"
export NODE_PATH=/usr/share/nodejs
node=(node --no-experimental-fetch)

music=$work/music.mp3
effect=$work/effect.wav
if [ ! -s "$music" ]; then
  sox -n -r 44100 -c 2 -b 16 "$work/music.wav" synth 60 sine 220 sine 277 sine 330 \
    remix 1,2 2,3 gain -n -6 tremolo 3 40
  lame --silent -b 160 "$work/music.wav" "$music"
  rm -f "$work/music.wav"
fi
[ -s "$effect" ] || sox -n -r 22050 -c 1 -b 16 "$effect" synth 0.4 pluck 440 fade 0 0.4 0.3

for variant in plain simd128; do
  # -pthread as the toolchain file has it (flags given here replace its own).
  flags="-pthread"
  [ "$variant" = simd128 ] && flags+=" -msimd128"
  cmake -S . -B "$work/$variant" -G Ninja --toolchain cmake/toolchain-wasm.cmake \
    -DCMAKE_BUILD_TYPE=Release -DKSOUND_WITH_SDL=OFF -DKSOUND_TESTS=OFF -DKSOUND_EXAMPLES=OFF \
    -DKSOUND_INSTALL=OFF -DKSOUND_BENCH=ON -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
    >/dev/null
  cmake --build "$work/$variant" -j "${JOBS:-6}" --target ksound-decode bench_pull_render >/dev/null
done

seconds_of() {  # seconds of wall time of a command
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null 2>&1
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN {print b - a}'
}
median() { sort -g | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }

declare -A decode render checksum
for ((round = 1; round <= rounds; ++round)); do
  for variant in plain simd128; do
    decode[$variant]+="$(seconds_of "${node[@]}" "$work/$variant/tools/ksound-decode.js" "$music" /dev/null) "
    line=$("${node[@]}" "$work/$variant/bench/node/bench_pull_render.js" "$music" "$effect" 60)
    render[$variant]+="$(echo "$line" | sed 's/.*: \([0-9.]*\) ms per second.*/\1/') "
    checksum[$variant]=${line##* }
  done
done

printf '%-9s %14s %22s  %s\n' build "decode 60 s (s)" "render (ms per s of mix)" checksum
for variant in plain simd128; do
  d=$(tr ' ' '\n' <<<"${decode[$variant]}" | grep . | median)
  r=$(tr ' ' '\n' <<<"${render[$variant]}" | grep . | median)
  printf '%-9s %14.3f %22.2f  %s\n' "$variant" "$d" "$r" "${checksum[$variant]}"
  eval "median_decode_$variant=$d median_render_$variant=$r"
done
awk -v d0="$median_decode_plain" -v d1="$median_decode_simd128" -v r0="$median_render_plain" \
  -v r1="$median_render_simd128" -v n="$rounds" \
  'BEGIN {printf "simd128 / plain: decode %.3f, render %.3f (medians of %d rounds)\n", d1 / d0, r1 / r0, n}'
