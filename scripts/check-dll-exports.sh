#!/usr/bin/env bash
# The DLL must export CreateSound and nothing else.
set -euo pipefail
dll="$1"
# The objdump of the DLL's own architecture (32- or 64-bit) reads its table.
objdump=""
for tool in i686-w64-mingw32-objdump x86_64-w64-mingw32-objdump; do
  if command -v "$tool" >/dev/null && "$tool" -p "$dll" >/dev/null 2>&1; then
    objdump=$tool
    break
  fi
done
if [ -z "$objdump" ]; then
  echo "FAILED: no MinGW objdump reads $dll" >&2
  exit 1
fi
exports=$("$objdump" -p "$dll" | awk '/\[Ordinal\/Name Pointer\] Table/{table=1; next} table && /^[[:space:]]*\[/{print $NF} table && /^$/{table=0}')
echo "exports of $dll: $exports"
if [ "$exports" != "CreateSound" ]; then
  echo "FAILED: $dll must export exactly CreateSound" >&2
  exit 1
fi
echo "the DLL exports only CreateSound"
