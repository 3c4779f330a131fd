#!/usr/bin/env bash
# The browser studio's tests under node's test runner: its server's rules,
# then the page in headless Chromium over the WebAssembly engine, against the
# release build's ksound-play and demo.
# Usage: test-studio.sh [server]   (server: only the server's tests)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-packages.sh studio
if ! command -v npm >/dev/null; then
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -q npm
fi
# playwright-core as the lock file pins it; it downloads no browser.
if ! cmp -s web/package-lock.json web/node_modules/.package-lock.json 2>/dev/null; then
  (cd web && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund)
fi
node --test web/tests/server.test.mjs
[[ "${1:-}" == server ]] && exit 0

jobs=${JOBS:-$(nproc)}
cmake --preset wasm >/dev/null
cmake --build --preset wasm -j "$jobs" --target ksound_studio
cmake --preset release >/dev/null
cmake --build --preset release -j "$jobs" --target ksound-play ksound_demo
node --test web/tests/studio.test.mjs
