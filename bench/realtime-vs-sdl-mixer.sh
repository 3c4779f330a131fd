#!/usr/bin/env bash
# Whole-process CPU time of a game's sound played in real time: a streamed
# MP3 track (44100 Hz joint stereo, 128 kbit/s, from bench/corpus) and eight
# looping effects at eight rates (8000 to 48000 Hz, mono and stereo), on
# SDL's dummy driver at 48000 Hz with the same period (10 ms, 480 frames),
# through our library (bench_realtime_ksound) and through SDL_mixer
# (bench_realtime_sdl_mixer), which converts the effects once as they load
# and resamples the music as it plays. The two run alternately (which goes
# first swaps every round); it prints each round's CPU milliseconds per
# second of sound and the ratio of the medians, ours / SDL_mixer (target at
# most 1.0). ROUNDS (default 7) and LENGTH (default 10, seconds) set the
# rounds of each and their length; PERIOD_MS (default 10) the period of both.
# Usage: bench/realtime-vs-sdl-mixer.sh [BUILD_DIR]   (default build/release)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
rounds=${ROUNDS:-7}
seconds=${LENGTH:-10}
period_ms=${PERIOD_MS:-10}
rate=48000
period_frames=$(awk -v r="$rate" -v p="$period_ms" 'BEGIN { printf "%d", r * p / 1000 + 0.5 }')
ours=$build/bench/bench_realtime_ksound
theirs=$build/bench/bench_realtime_sdl_mixer
music=$build/bench/corpus/music-44100-joint-128.mp3
for program in "$ours" "$theirs"; do
  if [[ ! -x $program ]]; then
    echo "no $program: build $build (SDL_mixer's side needs libsdl2-mixer-dev)" >&2
    exit 2
  fi
done
if [[ ! -f $music ]]; then
  echo "no $music: build $build with sox and lame installed (bench/make-corpus.sh)" >&2
  exit 2
fi

# The effects: tones, sweeps and noise of lengths that do not divide each
# other, so that the loops wrap at different moments; the same sox makes the
# same files.
effects_dir=$build/bench/realtime-effects
mkdir -p "$effects_dir"
effects=()
# rate channels seconds synth
for effect_row in "8000 1 1.3 sine 440" "11025 1 1.7 square 300 gain -12" "16000 2 2.1 sine 200-2000" \
  "22050 2 1.1 pinknoise gain -6" "24000 1 2.3 sine 3000" "32000 2 0.9 sawtooth 500 gain -10" \
  "44100 2 2.9 sine 1000-8000" "48000 1 1.9 brownnoise gain -6"; do
  read -r effect_rate channels length synth <<<"$effect_row"
  file=$effects_dir/effect-$effect_rate.wav
  if [[ ! -f $file ]]; then
    # shellcheck disable=SC2086  # the synth words are separate arguments
    sox -q -R -n -r "$effect_rate" -c "$channels" -b 16 "$file" synth "$length" $synth gain -15
  fi
  effects+=("$file")
done

# CPU milliseconds per second of sound of one run; the program prints its
# CPU seconds.
run_ours() {
  SDL_AUDIODRIVER=dummy KSOUND_OUTPUT=device@$rate KSOUND_SDL_PERIOD_MS=$period_ms \
    "$ours" "$seconds" "$music" "${effects[@]}" | awk -v s="$seconds" '{ printf "%.3f\n", $1 * 1000 / s }'
}
run_theirs() {
  SDL_AUDIODRIVER=dummy "$theirs" "$seconds" "$rate" "$period_frames" "$music" \
    "${effects[@]}" | awk -v s="$seconds" '{ printf "%.3f\n", $1 * 1000 / s }'
}
median() { sort -n | awk '{ v[NR] = $1 } END { printf "%.3f", NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

printf '%-7s %14s %14s\n' round "ours ms/s" "SDL_mixer ms/s"
a=()
b=()
for ((i = 1; i <= rounds; ++i)); do
  if ((i % 2 == 1)); then
    x=$(run_ours)
    y=$(run_theirs)
  else
    y=$(run_theirs)
    x=$(run_ours)
  fi
  a+=("$x")
  b+=("$y")
  printf '%-7s %14s %14s\n' "$i" "$x" "$y"
done
ma=$(printf '%s\n' "${a[@]}" | median)
mb=$(printf '%s\n' "${b[@]}" | median)
printf '%-7s %14s %14s\n' median "$ma" "$mb"
printf 'ratio ours / SDL_mixer: %s (target at most 1.0)\n' \
  "$(awk -v a="$ma" -v b="$mb" 'BEGIN { printf "%.2f", a / b }')"
