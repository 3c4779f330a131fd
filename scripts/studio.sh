#!/usr/bin/env bash
# The browser studio: builds the library for the page (the wasm preset) and,
# without a SCENE, the demo (the release preset), then serves the page and the
# scene's folder on 127.0.0.1 until stopped (Ctrl-C).
# Usage: studio.sh [--port N] [--no-build] [SCENE]
# KSOUND_STUDIO_ENGINE names another folder of the built engine
# (ksound_studio.js and its files) than build/wasm/web.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
port=0
build=1
scene=""
while (( $# > 0 )); do
  case "$1" in
    --port) port=${2:?--port needs a number}; shift 2 ;;
    --no-build) build=0; shift ;;
    -h|--help) sed -n '2,5p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    -*) echo "studio: unknown option $1" >&2; exit 1 ;;
    *) [[ -z "$scene" ]] || { echo "studio: one scene at a time" >&2; exit 1; }; scene=$1; shift ;;
  esac
done
if [[ -n "$scene" && ! -f "$scene" ]]; then
  echo "studio: $scene: no such scene file" >&2
  exit 2
fi
cd "$root"
if (( build )); then
  cmake --preset wasm >/dev/null
  cmake --build --preset wasm -j "${JOBS:-6}" --target ksound_studio
  if [[ -z "$scene" ]]; then
    cmake --preset release >/dev/null
    cmake --build --preset release -j "${JOBS:-6}" --target ksound_demo
  fi
fi
[[ -n "$scene" ]] || scene=build/release/demo/demo.scene
engine=${KSOUND_STUDIO_ENGINE:-build/wasm/web}
for needed in "$engine/ksound_studio.js" "$scene"; do
  [[ -f "$needed" ]] || { echo "studio: $needed is missing (run without --no-build)" >&2; exit 2; }
done
scene=$(realpath "$scene")
exec node web/server.mjs --page web/page --page "$engine" \
  --scene-folder "$(dirname "$scene")" --scene "$(basename "$scene")" --port "$port"
