#!/usr/bin/env bash
# Redraws the README's picture of the demo scene, docs/demo-scene.png: plots
# the demo with scripts/demo.sh --plot (which sets up and builds) and renders
# the SVG to PNG with rsvg-convert. Run it after a change to the demo or to
# the plot, and commit the PNG with that change.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
svg="$root/build/release/demo/demo-scene.svg"
bash "$root/scripts/demo.sh" --plot "$svg" >/dev/null
xmllint --noout "$svg"
mkdir -p "$root/docs"
rsvg-convert -o "$root/docs/demo-scene.png" "$svg"
echo "wrote docs/demo-scene.png"
