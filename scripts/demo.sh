#!/usr/bin/env bash
# Sets up the machine, builds the release configuration of ksound-play and
# its demo, and plays the demo scene on the sound card (KSOUND_OUTPUT=null
# plays it silently in real time, as does a machine without one).
#
#   bash scripts/demo.sh                  play the demo
#   bash scripts/demo.sh --out demo.wav   render it to demo.wav instead
#   bash scripts/demo.sh --plot demo.svg  render it and draw it: the zones, the
#                                         listener's walk, the controller's
#                                         state and volumes, the level heard
#
# Other arguments go to ksound-play as they are.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

(
  cd "$root"
  bash scripts/setup.sh
  cmake --preset release >/dev/null
  cmake --build --preset release -j "$(nproc)" --target ksound-play ksound_demo
)

# Run from the caller's folder, so that a relative --out or --plot lands there.
exec "$root/build/release/tools/ksound-play/ksound-play" \
  --scene "$root/build/release/demo/demo.scene" "$@"
