#!/usr/bin/env bash
# Installs what the build, the tests and the demo need (Debian 12).
set -euo pipefail
bash "$(dirname "$0")/install-packages.sh" build
