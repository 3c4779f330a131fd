#!/usr/bin/env bash
# Writes the generated MP3 streams of the decoder benchmarks into DIR: a
# music-like signal (two swept tones and pink noise, under a tremolo and a
# reverb, both channels sharing the noise) made by sox in its repeatable
# mode, encoded by lame: 150 s each of MPEG-1 44100 Hz joint stereo at
# 128 kbit/s and stereo at 320 kbit/s, MPEG-2 22050 Hz stereo at 64 kbit/s
# and MPEG 2.5 11025 Hz mono at 32 kbit/s; and four short streams of sweeps
# and noise. The same sox and lame give the same files.
# Usage: make-corpus.sh DIR
set -euo pipefail
dir=$1
mkdir -p "$dir"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# name seconds rate channels lame-options
streams=(
  "music-44100-joint-128 150 44100 2 -m j -b 128"
  "music-44100-stereo-320 150 44100 2 -m s -b 320"
  "music-22050-stereo-64 150 22050 2 -m s -b 64"
  "music-11025-mono-32 150 11025 1 -m m -b 32"
  "gen-44100-joint-128 10 44100 2 -m j -b 128"
  "gen-44100-joint-vbr2 10 44100 2 -m j -V 2"
  "gen-22050-stereo-64 10 22050 2 -m s -b 64"
  "gen-48000-mono-96 10 48000 1 -m m -b 96"
)
for stream in "${streams[@]}"; do
  read -r name seconds rate channels options <<<"$stream"
  case $name in
    music-*)
      remix="remix 1,3 2,3"
      [ "$channels" -eq 1 ] && remix="remix 1,2,3"
      # shellcheck disable=SC2086
      sox -R -n -b 16 -r "$rate" "$work/$name.wav" synth "$seconds" sine 110-1760 triangle 165-2640 pinknoise \
        $remix tremolo 3.3 40 reverb 40 gain -n -3 2>/dev/null
      ;;
    gen-*)
      # The short streams of earlier measurements: sweeps and noise.
      signal="sine 100-9000 pinknoise gain -8"
      case $name in
        *vbr2) signal="sine 9000-100 pinknoise gain -8" ;;
        *22050*) signal="pinknoise sine 60-6000 gain -8" ;;
        *mono*) signal="pinknoise gain -8" ;;
      esac
      # shellcheck disable=SC2086
      sox -R -n -b 16 -r "$rate" -c "$channels" "$work/$name.wav" synth "$seconds" $signal 2>/dev/null
      ;;
  esac
  # shellcheck disable=SC2086
  lame -t --quiet $options --resample "$(awk "BEGIN { print $rate / 1000 }")" "$work/$name.wav" "$work/$name.mp3"
  mv "$work/$name.mp3" "$dir/$name.mp3"
done
