#!/usr/bin/env bash
# Redraws the README's picture of the demo scene, docs/demo-scene.png: builds
# the release ksound-play and the demo, plots the demo scene to SVG and
# renders it to PNG with rsvg-convert. Run it after a change to the demo or
# to the plot, and commit the PNG with that change.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)" --target ksound-play ksound_demo
svg=build/release/demo/demo-scene.svg
build/release/tools/ksound-play/ksound-play --scene build/release/demo/demo.scene \
  --plot "$svg" >/dev/null
xmllint --noout "$svg"
mkdir -p docs
rsvg-convert -o docs/demo-scene.png "$svg"
echo "wrote docs/demo-scene.png"
