#!/usr/bin/env bash
# Redraws docs/studio.png, the README's picture of the studio page: builds
# what the page needs, then walks the demo in headless Chromium.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-6}
cmake --preset wasm >/dev/null
cmake --build --preset wasm -j "$jobs" --target ksound_studio
cmake --preset release >/dev/null
cmake --build --preset release -j "$jobs" --target ksound_demo
[[ -d web/node_modules/playwright-core ]] || (cd web && npm ci --no-audit --no-fund)
node web/screenshot.mjs docs/studio.png
