#!/usr/bin/env bash
# Runs the Windows test host (windows/) under Wine against ksound.dll, with a
# private PulseAudio whose null sink stands in for the sound card, records
# what reaches the sink and checks the recording; before that without any
# sound server, and after it once more for a second Init; last, compares a
# controller's shuffled playlist orders with the portable build's. Works as
# root or with sudo on Debian 12.
#
# Usage: wine-test.sh [mingw32|mingw64] -- the 32-bit DLL (the default) in a
# 32-bit prefix, or the 64-bit DLL in a 64-bit prefix.
#
# Everything it starts (PulseAudio, parec, the prefix's wineserver) is
# stopped by process id when it exits. Logs, the recording and the timeline
# stay in build/PRESET/wine-test/.
set -euo pipefail
cd "$(dirname "$0")/.."
root_dir=$(pwd)
preset=${1:-mingw32}
case "$preset" in
  mingw32) wine_arch=win32 ;;
  mingw64) wine_arch=win64 ;;
  *) echo "usage: $0 [mingw32|mingw64]" >&2; exit 2 ;;
esac
script_start=$SECONDS

step() { echo "== $* ($((SECONDS - script_start)) s)"; }
# Runs a command with its output kept out of the way unless it fails.
quietly() {
  local log
  log=$(mktemp)
  if ! "$@" >"$log" 2>&1; then
    cat "$log" >&2
    rm -f "$log"
    return 1
  fi
  rm -f "$log"
}

# --- Packages ---------------------------------------------------------------
bash scripts/install-packages.sh build wine

# --- Builds -------------------------------------------------------------------
jobs=$(nproc)
[ "$jobs" -gt 6 ] && jobs=6
step "building the DLL and the test host"
quietly cmake --preset "$preset"
quietly cmake --build --preset "$preset" -j "$jobs" --target ksound ksound-test-host
bin_dir=$root_dir/build/$preset

# The reference decode comes from the portable build of the same decoder; only
# its decode tool is built, without tests, benchmarks or the sound card.
step "building the portable decoder and the recording check"
native_dir=$root_dir/build/wine-native
quietly cmake -S . -B "$native_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DKSOUND_TESTS=OFF -DKSOUND_BENCH=OFF
quietly cmake --build "$native_dir" -j "$jobs" --target ksound-decode ksound
g++ -std=c++17 -O2 -Wall -Wextra -Werror windows/recording_check.cpp -o "$native_dir/recording-check"
g++ -std=c++17 -O2 -Wall -Wextra -Werror -Iinclude windows/portable_shuffle_order.cpp \
  windows/shuffle_order.cpp -L"$native_dir" -lksound -Wl,-rpath,"$native_dir" \
  -o "$native_dir/shuffle-order"

# --- Work area and clean-up -----------------------------------------------------
out_dir=$bin_dir/wine-test
rm -rf "$out_dir"
mkdir -p "$out_dir/assets"
# Short and private: the PulseAudio socket path must fit a socket address,
# and XDG_RUNTIME_DIR must be 0700.
work=$(mktemp -d /tmp/ksound-wine.XXXXXX)
chmod 700 "$work"
pulse_pid=""
parec_pid=""
wineserver_pid=""
host_pid=""

stop_pid() {
  local pid=$1
  [ -n "$pid" ] || return 0
  if kill -0 "$pid" 2>/dev/null; then
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  fi
}
cleanup() {
  stop_pid "$host_pid"
  stop_pid "$parec_pid"
  if [ -d "$work/prefix" ]; then
    # Ends the Wine processes of this prefix only, and its server.
    WINEPREFIX=$work/prefix wineserver -k 2>/dev/null || true
  fi
  stop_pid "$wineserver_pid"
  stop_pid "$pulse_pid"
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

export HOME=$work/home
export XDG_RUNTIME_DIR=$work/run
mkdir -m 700 "$HOME" "$XDG_RUNTIME_DIR"
# Never let a client start a sound server of its own, nor find one of the
# machine's: the run without a server must find none.
printf 'autospawn = no\n' > "$work/client.conf"
export PULSE_CLIENTCONFIG=$work/client.conf
export PULSE_SERVER=unix:$work/no-server
# No Mono or Gecko installers in the new prefix, and no debugger on a crash:
# a crashing host ends at once with a failure status.
export WINEPREFIX=$work/prefix WINEARCH=$wine_arch WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"

# --- Test assets ------------------------------------------------------------------
step "generating the test effect and music"
assets=$out_dir/assets
# 0.6 s tones as 16-bit stereo and 8-bit mono effects, and two sweeps under
# a tremolo: not periodic, so the recording lines up with the decode at
# exactly one place. The track played once is 2 s; the looped one 1.94 s,
# whose seams fall at different places of the player's stream buffer. lame
# writes its tag: the player trims the encoder's padding, so a loop repeats
# the track's own samples and any silence in it is the host's doing.
sox -n -r 22050 -b 16 -c 2 "$assets/tone.wav" synth 0.6 sine 880 gain -6
sox -n -r 11025 -b 8 -c 1 "$assets/tone8.wav" synth 0.6 sine 660 gain -6
for track in music:2.0 loop:1.94; do
  sox -n -r 44100 -b 16 -c 2 "$work/${track%:*}.wav" synth "${track#*:}" sine 200-1000 sine 1500-300 \
    tremolo 2.3 60 gain -6
  lame --quiet -b 128 "$work/${track%:*}.wav" "$assets/${track%:*}.mp3"
done
# The reference decode runs the portable kernels; the DLL in the recorded run
# runs the fastest ones this processor has (KSOUND_MP3_DSP), so the recording
# checks those against it.
KSOUND_MP3_DSP=portable "$native_dir/tools/ksound-decode" "$assets/music.mp3" "$out_dir/music-decode.wav"
music_rate=$(od -An -tu4 -j24 -N4 "$out_dir/music-decode.wav" | tr -d ' ')

# --- Wine prefix ----------------------------------------------------------------
step "creating a fresh Wine prefix"
mkdir -p "$WINEPREFIX"
boot_start=$SECONDS
wineboot -i
# Sound through PulseAudio; windows without a display.
wine reg add 'HKCU\Software\Wine\Drivers' /v Audio /d pulse /f >/dev/null
wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null
# The drivers are chosen when the prefix's processes start: end them all.
wineserver -k || true
wineserver -w
echo "wineboot and configuration took $((SECONDS - boot_start)) s"
wineserver -f -p &
wineserver_pid=$!

to_windows() { echo "Z:${1//\//\\}"; }
host_exe=$bin_dir/ksound-test-host.exe
# The host's output goes to a file, not a pipe: the Wine services that its
# start launches inherit the descriptors and outlive it, so a pipe would
# never reach its end.
run_host() {
  local log=$1
  shift
  local result=0
  # In the background, so that an interrupt reaches the clean-up at once.
  timeout 300 wine "$host_exe" "$@" >"$log.crlf" 2>&1 &
  host_pid=$!
  wait "$host_pid" || result=$?
  host_pid=""
  tr -d '\r' <"$log.crlf" >"$log"
  rm -f "$log.crlf"
  cat "$log"
  echo "test host exit status $result"
  return "$result"
}
status=0

# --- Without a sound server ------------------------------------------------------
step "test host without a sound server"
run_host "$out_dir/host-no-server.log" --no-sound-server "$(to_windows "$assets")" || status=1

# --- With the sound server --------------------------------------------------------
step "starting PulseAudio with a null sink"
# Without rewinds the sink's monitor keeps every frame it rendered: a rewind
# when a stream starts would drop the silence recorded before it, and the
# recording would no longer run in step with the host's clock.
pulseaudio --daemonize=no --exit-idle-time=-1 -n \
  --load=module-native-protocol-unix \
  --load="module-null-sink sink_name=ksound rate=$music_rate channels=2 norewinds=1" \
  >"$out_dir/pulseaudio.log" 2>&1 &
pulse_pid=$!
export PULSE_SERVER=unix:$XDG_RUNTIME_DIR/pulse/native
for _ in $(seq 50); do
  pactl info >/dev/null 2>&1 && break
  sleep 0.1
done
if ! pactl set-default-sink ksound; then
  cat "$out_dir/pulseaudio.log" >&2
  echo "FAILED: PulseAudio did not start" >&2
  exit 1
fi

step "test host with the sound server, recording the null sink"
# A short latency keeps the capture continuous and lets it end with the host.
parec -d ksound.monitor --latency-msec=20 --format=s16le --rate="$music_rate" --channels=2 --raw \
  >"$out_dir/recording.raw" &
parec_pid=$!
sleep 0.3
run_host "$out_dir/host.log" "$(to_windows "$assets")" "$(to_windows "$out_dir/timeline.txt")" || status=1
sleep 0.3
kill -INT "$parec_pid"
wait "$parec_pid" || true
parec_pid=""

step "test host with a second Init, the decoder forced to its portable kernels"
KSOUND_MP3_DSP=portable run_host "$out_dir/host-second-init.log" --second-init "$(to_windows "$assets")" || status=1

step "shuffled playlist orders against the portable build"
# Both builds draw from the same generator, so the same calls must give the
# same orders.
if run_host "$out_dir/host-shuffle.log" --shuffle-order >/dev/null; then
  grep '^order ' "$out_dir/host-shuffle.log" >"$out_dir/shuffle-windows.txt" || true
  KSOUND_OUTPUT=none "$native_dir/shuffle-order" | grep '^order ' >"$out_dir/shuffle-portable.txt" || true
  if [ -s "$out_dir/shuffle-windows.txt" ] &&
    cmp -s "$out_dir/shuffle-windows.txt" "$out_dir/shuffle-portable.txt"; then
    echo "PASS the $(wc -l <"$out_dir/shuffle-windows.txt") playlist orders are the portable build's"
  else
    diff "$out_dir/shuffle-windows.txt" "$out_dir/shuffle-portable.txt" | head -n 10 || true
    echo "FAIL the playlist orders differ from the portable build's"
    status=1
  fi
else
  cat "$out_dir/host-shuffle.log"
  status=1
fi

step "checking the recording"
if ! "$native_dir/recording-check" "$out_dir/recording.raw" "$out_dir/timeline.txt" \
  "$out_dir/music-decode.wav" | tee "$out_dir/recording-check.log"; then
  status=1
fi

step "done"
if [ "$status" -ne 0 ]; then
  echo "FAILED: see $out_dir" >&2
  exit 1
fi
echo "the Windows DLL passed under Wine"
