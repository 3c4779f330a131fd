#!/usr/bin/env bash
# The DLL must export CreateSound and nothing else.
set -euo pipefail
dll="$1"
exports=$(i686-w64-mingw32-objdump -p "$dll" | awk '/\[Ordinal\/Name Pointer\] Table/{table=1; next} table && /^[[:space:]]*\[/{print $NF} table && /^$/{table=0}')
echo "exports of $dll: $exports"
if [ "$exports" != "CreateSound" ]; then
  echo "FAILED: $dll must export exactly CreateSound" >&2
  exit 1
fi
echo "the DLL exports only CreateSound"
